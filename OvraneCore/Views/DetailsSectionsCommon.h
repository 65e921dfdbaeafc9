#pragma once

// Shared by the format detail views' implementations.
#include "Resources/CoreResources.h"
#include "Views/DetailsSection.h"
#include "Views/DetailsText.h"

#include <QLabel>
#include <QVBoxLayout>

// The constructor and setter every format view shares: keep the value, lay it out.
#define OVRANE_DETAILS_SECTIONS_BASICS(View, Details)                                                                  \
    View::View(Details details, QWidget* parent) : DetailsSectionsView(parent), m_details(std::move(details))          \
    {                                                                                                                  \
        rebuild();                                                                                                     \
    }                                                                                                                  \
    void View::setDetails(Details details)                                                                             \
    {                                                                                                                  \
        if (details == m_details)                                                                                      \
            return;                                                                                                    \
        m_details = std::move(details);                                                                                \
        rebuild();                                                                                                     \
    }
