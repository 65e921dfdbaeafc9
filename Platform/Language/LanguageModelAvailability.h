#pragma once

// Whether the on-device language model can answer, and why not.
struct LanguageModelAvailability {
    enum class Reason { deviceNotEligible, assistantNotEnabled, modelNotReady, other };

    bool isAvailable = true;
    Reason reason = Reason::other; // meaningful only when unavailable

    static LanguageModelAvailability available() { return {}; }
    static LanguageModelAvailability unavailable(Reason reason) { return {false, reason}; }

    friend bool operator==(const LanguageModelAvailability&, const LanguageModelAvailability&) = default;
};
