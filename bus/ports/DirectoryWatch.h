#pragma once
// Watches one folder that may not exist yet: reports changes of its entries, and its appearing or
// vanishing. While the folder is missing, its nearest existing ancestor is watched instead, so that
// the folder's creation is noticed.

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>

#include <filesystem>

namespace korven::ports {

class DirectoryWatch : public QObject {
    Q_OBJECT

public:
    explicit DirectoryWatch(std::filesystem::path dir, QObject* parent = nullptr);

    // True while the folder itself (not an ancestor) is being watched.
    bool watchingFolder() const { return folderWatched_; }

signals:
    // An entry of the folder was added, removed or renamed, or the folder appeared or went away.
    void changed();

private:
    void arm();
    void onPathChanged(const QString& path);

    std::filesystem::path dir_;
    QFileSystemWatcher watcher_;
    bool folderWatched_ = false;
};

}  // namespace korven::ports
