#include "ThreeMF/ThreeMFDeferredWrites.h"

#include "Files/FileError.h"

#include <cerrno>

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
            if (m_jobs.empty())
                return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        int error = 0;
        for (qsizetype done = 0; done < job.bytes.size() && error == 0;) {
            const ssize_t wrote = ::write(job.descriptor, job.bytes.constData() + done, std::size_t(job.bytes.size() - done));
            if (wrote < 0 && errno != EINTR)
                error = errno;
            else if (wrote == 0)
                error = EIO;
            else if (wrote > 0)
                done += wrote;
        }
        ::close(job.descriptor);
        if (error != 0) {
            const std::lock_guard lock(m_mutex);
            if (!m_failure)
                m_failure = ThreeMFDecoderError::fileFailed(FileError{FileError::Kind::notWritable, job.path, error});
        }
    }
}
