#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

#include <memory>
#include <variant>
#include <vector>

// A value of an XML property list: a dictionary (keys in order), an array, a string, bytes, a
// Boolean or an integer. Enough for the files Ovrane writes; dates and reals are not used.
struct PropertyListValue {
    using Dictionary = QMap<QString, PropertyListValue>;
    using Array = std::vector<PropertyListValue>;

    std::variant<Dictionary, Array, QString, QByteArray, bool, qint64> value;

    PropertyListValue() = default;
    PropertyListValue(Dictionary dictionary) : value(std::move(dictionary)) {}
    PropertyListValue(Array array) : value(std::move(array)) {}
    PropertyListValue(QString string) : value(std::move(string)) {}
    PropertyListValue(QByteArray data) : value(std::move(data)) {}
    PropertyListValue(bool boolean) : value(boolean) {}
    PropertyListValue(qint64 integer) : value(integer) {}

    template <class T>
    const T* as() const { return std::get_if<T>(&value); }
};
