#include "DirectoryWatch.h"

#include <QStringList>

#include <system_error>
#include <utility>

namespace korven::ports {
namespace fs = std::filesystem;

namespace {

bool IsDirectory(const fs::path& p) {
    std::error_code ec;
    return fs::is_directory(p, ec);
}

QString ToQString(const fs::path& p) { return QString::fromStdString(p.string()); }

}  // namespace

DirectoryWatch::DirectoryWatch(fs::path dir, QObject* parent) : QObject(parent), dir_(std::move(dir)) {
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, &DirectoryWatch::onPathChanged);
    arm();
}

void DirectoryWatch::arm() {
    if (const QStringList watched = watcher_.directories(); !watched.isEmpty()) watcher_.removePaths(watched);
    folderWatched_ = false;
    // The folder may be created between looking for it and watching its ancestor; look again after
    // each attempt (a bounded number of times, the tree is shallow).
    for (int attempt = 0; attempt < 8; ++attempt) {
        if (IsDirectory(dir_) && watcher_.addPath(ToQString(dir_))) {
            folderWatched_ = true;
            return;
        }
        fs::path ancestor = dir_.parent_path();
        while (!ancestor.empty() && !IsDirectory(ancestor) && ancestor != ancestor.parent_path())
            ancestor = ancestor.parent_path();
        if (ancestor.empty() || !watcher_.addPath(ToQString(ancestor))) return;  // nothing we can watch
        if (!IsDirectory(dir_)) return;
        watcher_.removePath(ToQString(ancestor));
    }
}

void DirectoryWatch::onPathChanged(const QString&) {
    const bool wasWatched = folderWatched_;
    arm();
    // A change in an ancestor matters only when it made the folder appear.
    if (wasWatched || folderWatched_) emit changed();
}

}  // namespace korven::ports
