#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QHash>
#include <QString>
#include <QTranslator>

// A translation of a few texts of one context, installed for the life of the object, standing
// in for a compiled translation file.
class ScopedTranslation : public QTranslator {
public:
    ScopedTranslation(const char* context, QHash<QByteArray, QString> translations)
        : m_context(context), m_translations(std::move(translations))
    {
        QCoreApplication::installTranslator(this);
    }
    ~ScopedTranslation() override { QCoreApplication::removeTranslator(this); }

    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char*, int) const override
    {
        return m_context == context ? m_translations.value(QByteArray(source)) : QString();
    }

private:
    QByteArray m_context;
    QHash<QByteArray, QString> m_translations;
};
