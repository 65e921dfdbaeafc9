/*
 * Writes queued files in order on one background thread. write adds a job and starts the thread on
 * first use, run takes jobs off the queue, and finish lets it drain and joins it. After finish, no
 * more jobs may be queued.
 */
#include "ThreeMF/ThreeMFDeferredWrites.h"

#include "Files/DescriptorIO.h"
#include "Files/FileError.h"

#include <unistd.h>

ThreeMFDeferredWrites::~ThreeMFDeferredWrites()
{
    (void)finish();
}

void ThreeMFDeferredWrites::write(int descriptor, QByteArray bytes, QString path)
{
    const std::lock_guard lock(m_mutex);
    m_jobs.push_back({descriptor, std::move(bytes), std::move(path)});
    if (!m_thread.joinable())
        m_thread = std::thread([this] { run(); });
    m_changed.notify_one();
}

Result<void, ThreeMFDecoderError> ThreeMFDeferredWrites::finish()
{
    {
        const std::lock_guard lock(m_mutex);
        m_finishing = true;
        m_changed.notify_one();
    }
    if (m_thread.joinable())
        m_thread.join();
    // Read without the lock, as the thread has ended by now. A second call, such as the
    // destructor's, skips the join.
    if (m_failure)
        return fail(*m_failure);
    return {};
}

void ThreeMFDeferredWrites::run()
{
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] { return !m_jobs.empty() || m_finishing; });
            // Checked instead of m_finishing, so jobs still queued are written before the thread
            // ends.
            if (m_jobs.empty())
                return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        const int error = DescriptorIO::writeAll(job.descriptor, job.bytes.constData(), std::size_t(job.bytes.size()));
        ::close(job.descriptor);
        if (error != 0) {
            const std::lock_guard lock(m_mutex);
            if (!m_failure)
                m_failure = ThreeMFDecoderError::fileFailed(FileError{FileError::Kind::notWritable, job.path, error});
        }
    }
}
