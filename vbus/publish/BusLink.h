#pragma once
// The published name of a running bus: the link "<folder>/<name>" to its pseudo-terminal. A bus holds
// an exclusive lock on "<folder>/.<name>.lock" while it runs, so two buses never share a name; a link
// left behind by a bus that ended without cleaning up is replaced atomically. The link is removed when
// the BusLink ends, but only while it still points at this bus's terminal.

#include <filesystem>
#include <memory>
#include <string>

namespace korven::vbus {

class BusLink {
public:
    // Nothing, with `error` set, when the name is taken or the link cannot be made.
    static std::unique_ptr<BusLink> Publish(const std::filesystem::path& folder, const std::string& name,
                                            const std::filesystem::path& target, std::string& error);
    ~BusLink();
    BusLink(const BusLink&) = delete;
    BusLink& operator=(const BusLink&) = delete;

    const std::filesystem::path& path() const { return link_; }
    // Removes the link now and gives up the name (idempotent).
    void remove();

private:
    BusLink(std::filesystem::path link, std::filesystem::path target, int lock)
        : link_(std::move(link)), target_(std::move(target)), lock_(lock) {}

    std::filesystem::path link_;
    std::filesystem::path target_;
    int lock_;
};

}  // namespace korven::vbus
