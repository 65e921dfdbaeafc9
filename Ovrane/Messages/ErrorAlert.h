#pragma once

#include <QString>

#include <optional>

class LibraryViewModel;
class QWidget;

// The error alert of a catalogue window: shown while the state's `lastError` is set; closing
// it clears the error, so an error is never shown twice.
namespace ErrorAlert {

// The reason and the suggestion that are present, joined by one space (an empty one still
// counts); none when neither is.
std::optional<QString> message(const std::optional<QString>& failureReason,
                               const std::optional<QString>& recoverySuggestion);
// Shows the state's errors in message boxes over `window` for as long as both live, the one
// it holds already first. A box is window-modal and opened without waiting: nothing waits for
// its answer.
void attach(QWidget* window, LibraryViewModel& viewModel);

} // namespace ErrorAlert
