#pragma once
// One running instance per executable path. The first process started from a path holds a lock file
// and listens on a local socket in the user's runtime folder, both named after a hash of the
// executable's canonical path; a later start from the same path asks that process to raise its window
// and ends. Copies started from other paths have other identities and run side by side.

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/UniqueFd.h"

class QSocketNotifier;

namespace korven {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class TStartResult {
        srFirst,           // this is the only instance: go on starting
        srAlreadyRunning,  // another instance runs from this path and was asked to come to the front: end
        srUnguarded        // the guard could not be set up (see LastError): go on starting, unguarded
    };

    // How long a second start waits for the running instance, and how long the running instance waits
    // for a request that has begun to arrive.
    static constexpr std::chrono::milliseconds kAnswerTimeout{2000};

    // The guard of the running executable.
    explicit SingleInstance(QObject* parent = nullptr);
    // The guard of `executable` (its canonical path is the key).
    explicit SingleInstance(const std::filesystem::path& executable, QObject* parent = nullptr);
    ~SingleInstance() override;
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Takes the guard, or hands the start over to the instance that holds it. Call once, after the
    // application object exists (the first instance listens through the event loop).
    TStartResult start();

    // The identity of an executable: 32 hex digits of the SHA-256 of its canonical path.
    static std::string identityOf(const std::filesystem::path& executable);

    [[nodiscard]] const std::string& identity() const { return identity_; }
    [[nodiscard]] const std::filesystem::path& lockPath() const { return lockPath_; }
    [[nodiscard]] const std::filesystem::path& socketPath() const { return socketPath_; }
    [[nodiscard]] const std::string& lastError() const { return error_; }

signals:
    // A later start from the same path asked this instance to bring its window to the front.
    void raiseRequested();

private:
    struct TRequest {
        UniqueFd fd;
        std::string received;
        std::chrono::steady_clock::time_point deadline;
        QPointer<QSocketNotifier> notifier;
    };

    bool resolvePaths();
    TStartResult askRunningInstance();
    void acceptRequests();
    void serveRequest(std::uint64_t id);
    void dropRequest(std::uint64_t id);
    void dropExpiredRequests();
    void scheduleReaper();

    std::filesystem::path executable_;
    std::string identity_;
    std::filesystem::path lockPath_;
    std::filesystem::path socketPath_;
    std::string error_;

    UniqueFd lock_;
    UniqueFd listener_;
    bool ownsSocket_ = false;
    QPointer<QSocketNotifier> listenNotifier_;
    QTimer reaper_;
    std::map<std::uint64_t, TRequest> requests_;
    std::uint64_t nextRequestId_ = 1;
};

}  // namespace korven
