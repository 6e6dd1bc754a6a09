#include "sim/monitor/monitor_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "sim/host/host_threads.h"
#include "sim/host/output_file.h"
#include "sim/host/process_state.h"
#include "sim/monitor/monitor_events.h"
#include "sim/monitor/shared_frames.h"

extern char** environ;

namespace sim::monitor {
namespace {

// Why making a descriptor failed, as a user is told it.
std::string descriptor_failure(int error) {
  // F_DUPFD refuses a lowest descriptor at or above the limit with EINVAL.
  if (error == EMFILE || error == EINVAL) {
    return with_limit(EMFILE, RLIMIT_NOFILE, "-n");
  }
  return std::strerror(error);
}

// The shared memory is a file, and counts against the file-size limit (ulimit -f, in KB).
std::string file_size_failure() {
  std::string reason = "the memory to share with the monitor, " +
                       std::to_string(sizeof(SharedFrames) / 1024) +
                       " KB, is past the file-size limit";
  rlimit limit{};
  if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    reason += " of " + std::to_string(limit.rlim_cur / 1024) + " KB (ulimit -f)";
  }
  return reason + " (" + std::strerror(EFBIG) + ")";
}

// A descriptor above the ones the monitor is given, so that putting it in place never keeps it
// as it is, or an invalid one with errno set.
UniqueFd moved_high(int fd) {
  if (fd < 0) {
    return UniqueFd(fd);
  }
  UniqueFd low(fd);
  return UniqueFd(fcntl(fd, F_DUPFD_CLOEXEC, events_fd + 1));
}

// The memory shared with the monitor, mapped here.
class SharedMemory {
 public:
  // `keeping_every_frame`: a capture is asked for, so from its first frame the machine waits
  // for a slot rather than drop one, until the monitor says otherwise.
  bool make(bool keeping_every_frame, std::string& error) {
    fd_ = moved_high(memfd_create("blitmark-frames", MFD_CLOEXEC));
    if (!fd_) {
      error = "no memory to share with the monitor: " + descriptor_failure(errno);
      return false;
    }
    {
      // Past the file-size limit (ulimit -f) the kernel refuses the size with SIGXFSZ, which
      // would end the program: held off, it is EFBIG.
      WriteSignalsQuiet quiet;
      if (ftruncate(fd_.get(), sizeof(SharedFrames)) != 0) {
        error = errno == EFBIG
                    ? file_size_failure()
                    : "no memory to share with the monitor: " + std::string(std::strerror(errno));
        return false;
      }
    }
    void* at =
        mmap(nullptr, sizeof(SharedFrames), PROT_READ | PROT_WRITE, MAP_SHARED, fd_.get(), 0);
    if (at == MAP_FAILED) {
      error = "no memory to share with the monitor: " + std::string(std::strerror(errno));
      return false;
    }
    frames_ = new (at) SharedFrames();
    frames_->keeps_every_frame.store(keeping_every_frame ? 1 : 0, std::memory_order_release);
    sem_init(&frames_->wake, 1, 0);
    return true;
  }
  ~SharedMemory() {
    if (frames_ != nullptr) {
      sem_destroy(&frames_->wake);
      munmap(frames_, sizeof(SharedFrames));
    }
  }
  int fd() const noexcept { return fd_.get(); }
  SharedFrames* release() noexcept {
    SharedFrames* frames = frames_;
    frames_ = nullptr;
    return frames;
  }

 private:
  UniqueFd fd_;
  SharedFrames* frames_ = nullptr;
};

// What posix_spawn is to do in the monitor's process before it runs: its descriptors, its
// signals, its process group.
class SpawnSetup {
 public:
  SpawnSetup(int shared_fd, int events_write_fd) {
    posix_spawn_file_actions_init(&actions_);
    posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions_, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions_, shared_fd, shared_frames_fd);
    posix_spawn_file_actions_adddup2(&actions_, events_write_fd, events_fd);
    posix_spawn_file_actions_addclosefrom_np(&actions_, events_fd + 1);

    posix_spawnattr_init(&attributes_);
    sigset_t none{};
    sigemptyset(&none);
    sigset_t all{};
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes_, &none);
    posix_spawnattr_setsigdefault(&attributes_, &all);
    posix_spawnattr_setpgroup(&attributes_, 0);
    posix_spawnattr_setflags(
        &attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
  }
  ~SpawnSetup() {
    posix_spawnattr_destroy(&attributes_);
    posix_spawn_file_actions_destroy(&actions_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  // 0, or the error number.
  int spawn(pid_t& pid, const std::string& program, std::vector<std::string> words) {
    std::vector<char*> argv;
    for (std::string& word : words) {
      argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    return posix_spawn(&pid, program.c_str(), &actions_, &attributes_, argv.data(), environ);
  }

 private:
  posix_spawn_file_actions_t actions_{};
  posix_spawnattr_t attributes_{};
};

}  // namespace

bool MonitorProcess::start(const std::string& program, const Arguments& arguments,
                           std::string& error) {
  end();
  SharedMemory memory;
  // The monitor starts its capture only after it has answered; frames that found the ring full
  // before then would be lost from the capture's start.
  if (!memory.make(!arguments.capture.empty(), error)) {
    return false;
  }
  int pipe_ends[2] = {-1, -1};
  if (pipe2(pipe_ends, O_CLOEXEC) != 0) {
    error = "no pipe to hear the monitor through: " + descriptor_failure(errno);
    return false;
  }
  UniqueFd read_end = moved_high(pipe_ends[0]);
  const int read_error = errno;
  UniqueFd write_end = moved_high(pipe_ends[1]);
  if (!read_end || !write_end) {
    error = "no pipe to hear the monitor through: " +
            descriptor_failure(!read_end ? read_error : errno);
    return false;
  }
  pid_t pid = -1;
  const int failed = SpawnSetup(memory.fd(), write_end.get())
                         .spawn(pid, program, command_line(program, arguments));
  if (failed != 0) {
    error = "the monitor program " + program + " cannot start: " +
            (failed == EAGAIN ? with_limit(EAGAIN, RLIMIT_NPROC, "-u")
                              : std::string(std::strerror(failed)));
    return false;
  }
  frames_ = memory.release();
  events_ = std::move(read_end);
  pid_ = pid;
  reaped_ = false;
  return true;
}

bool MonitorProcess::wait_for_answer(int timeout_ms, std::string& error) {
  const Nanoseconds deadline = host::now_ns() + Nanoseconds{timeout_ms} * 1'000'000;
  for (;;) {
    pollfd ready{events_.get(), POLLIN, 0};
    const Nanoseconds left = deadline - host::now_ns();
    if (left <= 0) {
      error = "the display does not answer";
      return false;
    }
    const int got = poll(&ready, 1, static_cast<int>(left / 1'000'000) + 1);
    if (got <= 0) {
      continue;  // a signal, or the deadline: looked at above
    }
    EventMessage message;
    if (!read_event(events_.get(), message)) {
      error = "the monitor ended before it opened the display";
      return false;
    }
    if (message.kind == Event::opened) {
      return true;
    }
    if (message.kind == Event::no_display) {
      error.assign(reinterpret_cast<const char*>(message.bytes), message.length);
      return false;
    }
  }
}

std::string MonitorProcess::wait_for_end() {
  int status = 0;
  pid_t ended = -1;
  while ((ended = waitpid(pid_, &status, 0)) < 0 && errno == EINTR) {
  }
  reaped_ = true;
  if (ended < 0) {
    // The program ignores SIGCHLD: the kernel took the monitor's status away with it.
    return "the monitor ended (how, the program cannot tell: it ignores SIGCHLD)";
  }
  if (WIFSIGNALED(status)) {
    return "the monitor was ended by signal " + std::to_string(WTERMSIG(status)) + " (" +
           strsignal(WTERMSIG(status)) + ")";
  }
  return "the monitor ended with status " + std::to_string(WEXITSTATUS(status));
}

bool MonitorProcess::stopped() const {
  return pid_ > 0 && !reaped_ && host::process_state(pid_) == host::ProcessState::stopped;
}

void MonitorProcess::kill() noexcept {
  if (pid_ > 0 && !reaped_) {
    ::kill(pid_, SIGKILL);
  }
}

void MonitorProcess::end() noexcept {
  if (pid_ > 0 && !reaped_) {
    ::kill(pid_, SIGKILL);
    while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  release();
}

void MonitorProcess::leave_to_parent() noexcept {
  events_.reset();
  frames_ = nullptr;  // the parent's to unmap; this process's copy of the mapping goes with it
  pid_ = -1;
}

void MonitorProcess::release() noexcept {
  if (frames_ != nullptr) {
    sem_destroy(&frames_->wake);
    munmap(frames_, sizeof(SharedFrames));
    frames_ = nullptr;
  }
  events_.reset();
  pid_ = -1;
  reaped_ = false;
}

}  // namespace sim::monitor
