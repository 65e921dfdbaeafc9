#include "ModelIO/ImportWorker.h"

#include "ModelIO/ImportWorkerProtocol.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// The reply pipe's end in the worker: after standard input, output and error.
constexpr int replyDescriptor = 3;

int cpuSeconds(const ModelImporter::Options& options)
{
    const auto seconds = std::chrono::ceil<std::chrono::seconds>(options.timeLimit).count();
    return int(std::clamp<std::int64_t>(seconds, 1, 24 * 3600));
}

// A started worker: killed and reaped whatever way the import ends.
class Child {
public:
    explicit Child(pid_t pid) : m_pid(pid) {}
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child()
    {
        if (!m_reaped)
            kill();
    }

    void kill()
    {
        if (m_reaped)
            return;
        ::kill(m_pid, SIGKILL);
        m_killed = true;
        reap(0);
    }

    // Waits for the end of the process, polling until the deadline; false when it lives on.
    bool waitUntil(Clock::time_point deadline)
    {
        auto pause = std::chrono::microseconds(50);
        while (!reap(WNOHANG)) {
            if (Clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(pause);
            pause = std::min(pause * 2, std::chrono::microseconds(5000));
        }
        return true;
    }

    bool killed() const { return m_killed; }
    int status() const { return m_status; }
    double cpuSeconds() const
    {
        return double(m_usage.ru_utime.tv_sec + m_usage.ru_stime.tv_sec) +
               double(m_usage.ru_utime.tv_usec + m_usage.ru_stime.tv_usec) / 1e6;
    }

private:
    bool reap(int flags)
    {
        for (;;) {
            const pid_t done = ::wait4(m_pid, &m_status, flags, &m_usage);
            if (done == m_pid) {
                m_reaped = true;
                return true;
            }
            if (done < 0 && errno == EINTR)
                continue;
            if (done < 0) { // not our child any more: nothing left to wait for
                m_reaped = true;
                m_status = 0;
                return true;
            }
            return false;
        }
    }

    pid_t m_pid;
    int m_status = 0;
    rusage m_usage{};
    bool m_reaped = false;
    bool m_killed = false;
};

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { reset(); }
    int get() const { return m_fd; }
    void reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd;
};

// Starts the program with the reply pipe's write end as its descriptor 3, nothing to read,
// its output thrown away and no other descriptor of ours; false when it cannot start.
bool spawn(const QString& program, const std::vector<std::string>& arguments, int replyWrite, pid_t& pid)
{
    const QByteArray file = QFile::encodeName(program);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(file.constData()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, replyWrite, replyDescriptor);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, replyDescriptor + 1);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGXCPU);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    const int started = ::posix_spawn(&pid, file.constData(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return started == 0;
}

ModelIOError unreadable(const QString& path, ReaderFailure failure = ReaderFailure::none)
{
    return {ModelIOError::Kind::unreadable, path, {}, failure};
}

} // namespace

QString ImportWorker::defaultProgram()
{
    static const QString program = [] {
        const QFileInfo self(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget());
        const QString name = QString::fromLatin1(programName);
        const QString beside = self.dir().filePath(name);
        if (QFileInfo(beside).isExecutable())
            return beside;
        const QString buildTree = QDir::cleanPath(self.dir().filePath(QStringLiteral("../bin/") + name));
        return QFileInfo(buildTree).isExecutable() ? buildTree : beside;
    }();
    return program;
}

std::uint64_t ImportWorker::memoryCeiling(const ModelImporter::Options& options, std::uint64_t fileSize)
{
    // The library, its parse of the file and its scene, then our copy of it: a base for the
    // program and its libraries, a few times the file, and room for each allowed triangle.
    const std::uint64_t triangles = std::uint64_t(std::clamp<std::int64_t>(options.maximumTriangleCount, 0, 16'000'000));
    const std::uint64_t bytes = std::min(fileSize, options.maximumByteCount);
    return (std::uint64_t(768) << 20) + 16 * bytes + 600 * triangles;
}

Result<ModelAsset, ModelIOError> ImportWorker::importFile(const QString& path, const ModelImporter::Options& options)
{
    if (options.cancellation.isCancelled())
        return fail(ModelIOError{ModelIOError::Kind::cancelled, path, {}});
    const QString program = options.workerProgram.isEmpty() ? defaultProgram() : options.workerProgram;
    const std::uint64_t fileSize = std::uint64_t(std::max<qint64>(QFileInfo(path).size(), 0));
    const std::vector<std::string> arguments{
        std::to_string(memoryCeiling(options, fileSize)), std::to_string(cpuSeconds(options)),
        std::to_string(options.maximumTriangleCount), std::to_string(options.maximumByteCount),
        QFile::encodeName(path).toStdString()};

    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
        return fail(unreadable(path, ReaderFailure::missing));
    Descriptor replyRead(pipeEnds[0]);
    Descriptor replyWrite(pipeEnds[1]);
    // The write end must not already be descriptor 3, which the child's dup2 would leave
    // closing on exec.
    if (replyWrite.get() == replyDescriptor)
        replyWrite.reset(::fcntl(replyDescriptor, F_DUPFD_CLOEXEC, replyDescriptor + 1));
    pid_t pid = 0;
    if (replyWrite.get() < 0 || !spawn(program, arguments, replyWrite.get(), pid))
        return fail(unreadable(path, ReaderFailure::missing));
    Child child(pid);
    replyWrite.reset();
    // A larger pipe lets the worker write big arrays with fewer wake-ups; the default will do.
    ::fcntl(replyRead.get(), F_SETPIPE_SZ, 1 << 20);

    const Clock::time_point deadline = Clock::now() + options.timeLimit;
    enum class Stop { none, endOfReply, timeLimit, cancelled, failed } stop = Stop::none;
    const ImportWorkerProtocol::Source source = [&](std::span<std::byte> bytes) {
        while (!bytes.empty()) {
            if (stop != Stop::none)
                return false;
            if (options.cancellation.isCancelled()) {
                stop = Stop::cancelled;
                return false;
            }
            const ssize_t n = ::read(replyRead.get(), bytes.data(), bytes.size());
            if (n > 0) {
                bytes = bytes.subspan(std::size_t(n));
                continue;
            }
            if (n == 0) {
                stop = Stop::endOfReply;
                return false;
            }
            if (errno != EAGAIN && errno != EINTR) {
                stop = Stop::failed;
                return false;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) {
                stop = Stop::timeLimit;
                return false;
            }
            pollfd readable{replyRead.get(), POLLIN, 0};
            ::poll(&readable, 1, int(std::min<std::int64_t>(left, 20)));
        }
        return true;
    };
    ::fcntl(replyRead.get(), F_SETFL, O_NONBLOCK);

    auto reply = ImportWorkerProtocol::read(source, ImportWorkerProtocol::limits(options.maximumTriangleCount, fileSize), path);
    // The worker ends once its reply is written: wait for that, unless the reply was cut short
    // by our own limits or went wrong before its end (then the worker has nothing more to say).
    if (stop == Stop::endOfReply) {
        if (!child.waitUntil(deadline)) {
            stop = Stop::timeLimit;
            child.kill();
        }
    } else {
        child.kill();
    }

    if (stop == Stop::cancelled)
        return fail(ModelIOError{ModelIOError::Kind::cancelled, path, {}});
    if (stop == Stop::timeLimit)
        return fail(unreadable(path, ReaderFailure::timeLimit));
    if (!child.killed()) {
        const int status = child.status();
        if (WIFEXITED(status) && WEXITSTATUS(status) == memoryExitCode)
            return fail(unreadable(path, ReaderFailure::memoryLimit));
        if (WIFSIGNALED(status) && (WTERMSIG(status) == SIGXCPU ||
                                    (WTERMSIG(status) == SIGKILL && child.cpuSeconds() >= cpuSeconds(options))))
            return fail(unreadable(path, ReaderFailure::timeLimit));
        if (WIFSIGNALED(status) || WEXITSTATUS(status) != 0)
            return fail(unreadable(path, ReaderFailure::stopped));
    }
    return reply;
}
