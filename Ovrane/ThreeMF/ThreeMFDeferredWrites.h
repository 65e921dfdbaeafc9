#pragma once

#include "Core/Result.h"
#include "ThreeMF/ThreeMFDecoderError.h"

#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

// Files of an extraction written on a thread of their own while the decoder goes on with
// bytes it already holds (the model parts): the write of a package overlaps its parse.
// Each job owns its open descriptor and closes it; finish() waits for every job and gives
// the first failure. No thread outlives the object.
class ThreeMFDeferredWrites {
public:
    ThreeMFDeferredWrites() = default;
    ThreeMFDeferredWrites(const ThreeMFDeferredWrites&) = delete;
    ThreeMFDeferredWrites& operator=(const ThreeMFDeferredWrites&) = delete;
    ~ThreeMFDeferredWrites();

    // Takes the descriptor: it is closed once the bytes are written (or the write failed).
    void write(int descriptor, QByteArray bytes, QString path);
    Result<void, ThreeMFDecoderError> finish();

private:
    struct Job {
        int descriptor;
        QByteArray bytes;
        QString path;
    };
    void run();

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Job> m_jobs;
    bool m_finishing = false;
    std::optional<ThreeMFDecoderError> m_failure;
    std::thread m_thread;
};
