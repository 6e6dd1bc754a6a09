/*
 * Tries a list of paths for the monitor's executable and settles on the first whose every step
 * passes a check of owner and mode. find_monitor_program takes the paths from monitor_candidates
 * in order and gives each to judge, which walks it with lstat and readlink and asks doubt_about at
 * each name it looks up. The caller gets the link-free path that the walk ended at, not the
 * candidate as it was listed. Nothing is kept between calls.
 */
#include "sim/monitor/monitor_program.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <deque>

#include "sim/host/quoted_text.h"
#include "sim/monitor/process_interface.h"

namespace sim::monitor {
namespace {

// As many links on one path as the kernel follows.
constexpr int most_links = 40;

// Empty pieces are dropped: "/usr//lib/" gives usr and lib, and "/" gives no names.
std::deque<std::string> names_of(const std::string& path) {
  std::deque<std::string> names;
  std::size_t from = 0;
  while (from <= path.size()) {
    const std::size_t slash = path.find('/', from);
    const std::size_t end = slash == std::string::npos ? path.size() : slash;
    if (end > from) {
      names.push_back(path.substr(from, end - from));
    }
    from = end + 1;
  }
  return names;
}

std::string joined(const std::string& directory, const std::string& name) {
  return directory == "/" ? "/" + name : directory + "/" + name;
}

// "/a/b" gives "/a"; "/a" and "/" both give "/", so ".." at the root stays there, as it does for
// the kernel.
std::string parent_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

// Why someone other than root and this user could have put `path` there or changed it; "" when
// no one could.
std::string doubt_about(const std::string& path, const struct stat& file) {
  const std::string name = QuotedPath(path.c_str()).c_str();
  if (file.st_uid != 0 && file.st_uid != geteuid()) {
    return name + " belongs to another user (uid " + std::to_string(file.st_uid) + ")";
  }
  // Comes after the owner test, so a link's owner still counts. Linux reports mode 0777 for links,
  // which would fail the tests below.
  if (S_ISLNK(file.st_mode)) {
    return "";
  }
  // In a sticky folder (/tmp) only an entry's owner, the folder's owner and root can remove or
  // rename the entry, so others writing to it cannot replace what the next name leads to; that
  // next name's owner is judged in its turn.
  if (S_ISDIR(file.st_mode) && (file.st_mode & S_ISVTX) != 0) {
    return "";
  }
  if ((file.st_mode & S_IWOTH) != 0) {
    return name + " is writable by others";
  }
  // The group's members are not looked up: a folder of mode 0775 is refused even when its group
  // holds this user alone.
  if ((file.st_mode & S_IWGRP) != 0) {
    return name + " is writable by its group";
  }
  return "";
}

Candidate refused(std::string reason) {
  return {.verdict = Candidate::Verdict::refused, .resolved = {}, .reason = std::move(reason)};
}

}  // namespace

Candidate judge(const std::string& path) {
  if (path.empty() || path[0] != '/') {
    return {};
  }
  std::string at = "/";  // a directory already judged, every link before it followed
  struct stat file {};
  // names_of yields no name for the root, so it is judged here, before the walk.
  if (lstat(at.c_str(), &file) != 0) {
    return refused("/ cannot be looked at: " + std::string(std::strerror(errno)));
  }
  if (std::string doubt = doubt_about(at, file); !doubt.empty()) {
    return refused(doubt);
  }
  std::deque<std::string> rest = names_of(path);
  int links = 0;
  while (!rest.empty()) {
    const std::string name = rest.front();
    rest.pop_front();
    if (name == ".") {
      continue;
    }
    // Cutting off the last name gives the true parent only because `at` holds no links.
    if (name == "..") {
      at = parent_of(at);  // judged on the way here
      continue;
    }
    const std::string next = joined(at, name);
    if (lstat(next.c_str(), &file) != 0) {
      if (errno == ENOENT || errno == ENOTDIR) {
        return {};
      }
      return refused(std::string(QuotedPath(next.c_str()).c_str()) +
                     " cannot be looked at: " + std::strerror(errno));
    }
    if (std::string doubt = doubt_about(next, file); !doubt.empty()) {
      return refused(doubt);
    }
    if (S_ISLNK(file.st_mode)) {
      // Counted over the whole walk, so a link that leads to itself ends here at its 41st turn.
      if (++links > most_links) {
        return refused(std::string(QuotedPath(path.c_str()).c_str()) + " has too many links");
      }
      char target[PATH_MAX] = {};
      const ssize_t length = readlink(next.c_str(), target, sizeof target - 1);
      if (length <= 0) {
        return {};
      }
      std::deque<std::string> through = names_of(std::string(target, std::size_t(length)));
      // The target's names go before those still to walk. With `at` "/opt", a link to "v2/bin" and
      // "monitor" left, the walk goes on from "/opt" with v2, bin, monitor.
      rest.insert(rest.begin(), through.begin(), through.end());
      if (target[0] == '/') {
        at.erase(1);  // back to the root
      }
      continue;
    }
    if (!rest.empty() && !S_ISDIR(file.st_mode)) {
      return {};
    }
    at = next;
  }
  // `file` still describes the last name looked up, so a path that ends in a folder or in ".." is
  // refused here.
  if (!S_ISREG(file.st_mode) || (file.st_mode & S_IXUSR) == 0) {
    return refused(std::string(QuotedPath(at.c_str()).c_str()) + " is not an executable file");
  }
  return {.verdict = Candidate::Verdict::trusted, .resolved = at, .reason = {}};
}

std::string monitor_beside_library() {
  // A weak function that nothing defines has a null address, and calling it would crash.
  if (blitmark_installed_monitor_place == nullptr) {
    return "";
  }
  const std::string place = blitmark_installed_monitor_place();
  return place.empty() || place[0] != '/' ? "" : parent_of(place) + "/blitmark-monitor";
}

std::vector<std::string> monitor_candidates() {
  std::vector<std::string> candidates;
  char program[PATH_MAX] = {};
  // readlink writes no terminating zero; the length it returns bounds the string.
  const ssize_t length = readlink("/proc/self/exe", program, sizeof program - 1);
  if (length > 0) {
    const std::string self(program, std::size_t(length));
    candidates.push_back(parent_of(self) + "/" + BLITMARK_MONITOR_FROM_PROGRAM);
  }
  if (std::string beside = monitor_beside_library(); !beside.empty()) {
    candidates.push_back(std::move(beside));
  }
  candidates.emplace_back(BLITMARK_MONITOR_INSTALLED);
  candidates.emplace_back(BLITMARK_MONITOR_BUILT);
  return candidates;
}

// A refusal does not end the search, and a missing candidate is passed over in silence.
std::string find_monitor_program() {
  bool any_refused = false;
  for (const std::string& path : monitor_candidates()) {
    const Candidate candidate = judge(path);
    const std::string name = QuotedPath(path.c_str()).c_str();
    if (candidate.verdict == Candidate::Verdict::refused) {
      say("the monitor program " + name + " is refused: " + candidate.reason);
      any_refused = true;
    } else if (candidate.verdict == Candidate::Verdict::trusted) {
      if (any_refused) {
        say("the monitor program " + name + " is started in its place");
      }
      return candidate.resolved;
    }
  }
  return "";
}

// Only names a place; whether a monitor is there is not looked at.
std::string installed_monitor_path() {
  std::string beside = monitor_beside_library();
  return beside.empty() ? BLITMARK_MONITOR_INSTALLED : beside;
}

}  // namespace sim::monitor
