#pragma once
// Local (AF_UNIX, stream) sockets named by a path in a private folder: listening, connecting without
// ever blocking, and asking who is at the other end.

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

#include "common/UniqueFd.h"

namespace korven {

// Whether `path` fits a socket address (the kernel's limit is 107 bytes plus the terminator).
bool FitsSocketAddress(const std::filesystem::path& path);

// A non-blocking, close-on-exec listening socket at `path`, which becomes mode 0600. The socket is bound
// under a hidden temporary name beside `path` and renamed into place once it listens, so a peer that
// finds the name can always connect, and an old socket file at `path` is replaced in one step.
// Invalid with `error` set on failure.
UniqueFd ListenLocal(const std::filesystem::path& path, std::string& error);

enum class TConnectOutcome {
    coConnected,  // connected; the descriptor is non-blocking
    coRefused,    // the file exists but nobody listens on it (left behind by a process that ended)
    coMissing,    // no such file
    coBusy,       // the listener's backlog is full: it is alive but not accepting
    coFailed      // any other failure (not a socket, no permission, path too long, ...)
};

// Connects to the socket at `path` without blocking; `out` holds the connection on coConnected.
TConnectOutcome ConnectLocal(const std::filesystem::path& path, UniqueFd& out);

// One pending connection of `listenFd`, non-blocking and close-on-exec; invalid when none is waiting.
UniqueFd AcceptLocal(int listenFd);

// The user id of the process at the other end of a connected local socket.
std::optional<uid_t> PeerUid(int fd);

// Whether the process at the other end runs as this process's effective user.
bool PeerIsSameUser(int fd);

// Whether `path` names a socket file (symbolic links are not followed).
bool IsSocketFile(const std::filesystem::path& path);

}  // namespace korven
