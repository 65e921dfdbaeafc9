#include "ModelIO/ImportWorker.h"

#include "Files/DescriptorIO.h"
#include "ModelIO/ImportWorkerProtocol.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <mutex>
#include <optional>
#include <span>
#include <utility>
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
#include <sys/socket.h>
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
    Descriptor(Descriptor&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept
    {
        reset(std::exchange(other.m_fd, -1));
        return *this;
    }
    ~Descriptor() { reset(); }
    int get() const { return m_fd; }
    void reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }
    // Moves the descriptor above the worker's standard ones and its reply descriptor, where
    // the child's dup2 cannot meet it.
    bool moveAboveReplyDescriptor()
    {
        if (m_fd > replyDescriptor)
            return true;
        reset(::fcntl(m_fd, F_DUPFD_CLOEXEC, replyDescriptor + 1));
        return m_fd >= 0;
    }

private:
    int m_fd;
};

// Our environment for the worker, with its allocator asked to back the heap with 2 MiB pages:
// a fresh process faults in every page the library's parse touches, one 4 KiB page at a time
// otherwise, which costs the worker as much again as the parse.
std::vector<std::string> workerEnvironment()
{
    static const std::string hugePages = "glibc.malloc.hugetlb=1";
    std::vector<std::string> environment;
    bool tuned = false;
    for (char** variable = environ; *variable; ++variable) {
        std::string entry = *variable;
        if (entry.starts_with("GLIBC_TUNABLES=")) {
            entry += (entry.size() > 15 ? ":" : "") + hugePages;
            tuned = true;
        }
        environment.push_back(std::move(entry));
    }
    if (!tuned)
        environment.push_back("GLIBC_TUNABLES=" + hugePages);
    return environment;
}

std::vector<char*> pointers(const std::vector<std::string>& strings)
{
    std::vector<char*> result;
    for (const std::string& s : strings)
        result.push_back(const_cast<char*>(s.c_str()));
    result.push_back(nullptr);
    return result;
}

// A worker that was started and waits for its request.
struct Started {
    pid_t pid = 0;
    Descriptor request; // our end of the socket that is its standard input
    Descriptor reply;   // the read end of its reply pipe

    Started() = default;
    Started(Started&& other) noexcept
        : pid(std::exchange(other.pid, 0)), request(std::move(other.request)), reply(std::move(other.reply)) {}
    Started& operator=(Started&& other) noexcept
    {
        std::swap(pid, other.pid);
        std::swap(request, other.request);
        std::swap(reply, other.reply);
        return *this;
    }
    ~Started()
    {
        if (pid > 0) { // never used: it ends without a request
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
};

// Starts the program with a socket of ours as its standard input, the reply pipe's write end
// as its descriptor 3, its output thrown away and no other descriptor of ours; none when it
// cannot start.
std::optional<Started> start(const QString& program)
{
    int requestEnds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, requestEnds) != 0)
        return std::nullopt;
    Descriptor request(requestEnds[0]), requestChild(requestEnds[1]);
    int replyEnds[2];
    if (::pipe2(replyEnds, O_CLOEXEC) != 0)
        return std::nullopt;
    Descriptor reply(replyEnds[0]), replyChild(replyEnds[1]);
    if (!requestChild.moveAboveReplyDescriptor() || !replyChild.moveAboveReplyDescriptor())
        return std::nullopt;

    const std::string file = QFile::encodeName(program).toStdString();
    const std::vector<std::string> words{file};
    std::vector<char*> argv = pointers(words);
    const std::vector<std::string> environment = workerEnvironment();
    std::vector<char*> envp = pointers(environment);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, requestChild.get(), STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, replyChild.get(), replyDescriptor);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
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
    Started started;
    const int failed = ::posix_spawn(&started.pid, file.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (failed) {
        started.pid = 0;
        return std::nullopt;
    }
    started.request = std::move(request);
    started.reply = std::move(reply);
    return started;
}

// One worker of the installed program started ahead of need, so that an import does not wait
// for a process to load its libraries: taking it starts the next one.
class Spare {
public:
    std::optional<Started> take(const QString& program)
    {
        std::lock_guard lock(m_mutex);
        std::optional<Started> taken = std::move(m_spare);
        if (!taken)
            taken = start(program);
        m_spare = start(program);
        return taken;
    }

private:
    std::mutex m_mutex;
    std::optional<Started> m_spare;
};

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

    ImportWorkerProtocol::Request request;
    request.memoryBytes = memoryCeiling(options, fileSize);
    request.cpuSeconds = std::uint64_t(cpuSeconds(options));
    request.maximumTriangleCount = options.maximumTriangleCount;
    request.maximumByteCount = options.maximumByteCount;
    request.path = QFile::encodeName(path);
    const auto send = [&](Started& worker) {
        return ImportWorkerProtocol::writeRequest(request, [&](std::span<const std::byte> bytes) {
            return DescriptorIO::sendAll(worker.request.get(), bytes.data(), bytes.size()) == 0;
        });
    };
    // The installed program's spare worker, else one started now; a spare that died while it
    // waited is replaced once.
    static Spare spare;
    std::optional<Started> worker = options.workerProgram.isEmpty() ? spare.take(program) : start(program);
    bool sent = worker && send(*worker);
    if (!sent) {
        worker = start(program);
        sent = worker && send(*worker);
    }
    if (!sent)
        return fail(unreadable(path, ReaderFailure::missing));
    Child child(std::exchange(worker->pid, 0));
    worker->request.reset();
    Descriptor replyRead = std::move(worker->reply);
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
