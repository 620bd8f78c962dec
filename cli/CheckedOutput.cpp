#include "CheckedOutput.h"

#include "CliError.h"
#include "CommandLine.h"
#include "app/settings/OutputFile.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <vector>

#include <unistd.h>

namespace korven::cli {
namespace {

std::mutex gFailureMutex;
std::optional<std::string> gFailure;

// The file an output path lands on, so that two spellings of one file compare equal.
std::filesystem::path Landing(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path target = OutputTarget(path);
    const std::filesystem::path whole = std::filesystem::weakly_canonical(std::filesystem::absolute(target, ec), ec);
    return ec ? target.lexically_normal() : whole;
}

}  // namespace

void NoteOutputFailure(const std::string& message) {
    const std::lock_guard lock(gFailureMutex);
    if (!gFailure) gFailure = message;
}

std::optional<std::string> OutputFailure() {
    const std::lock_guard lock(gFailureMutex);
    return gFailure;
}

void CheckOutput() {
    if (const auto failure = OutputFailure()) throw FileError(*failure);
}

std::string Sentence(std::string text) {
    if (!text.empty()) text.front() = static_cast<char>(std::toupper(static_cast<unsigned char>(text.front())));
    if (!text.empty() && text.back() != '.') text.push_back('.');
    return text;
}

DescriptorBuffer::DescriptorBuffer(int fd, std::string what) : fd_(fd), what_(std::move(what)) {
    setp(buffer_.data(), buffer_.data() + buffer_.size());
}

DescriptorBuffer::int_type DescriptorBuffer::overflow(int_type c) {
    writeOut();
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
}

int DescriptorBuffer::sync() {
    writeOut();
    return 0;
}

void DescriptorBuffer::writeOut() {
    const char* p = pbase();
    const char* const end = pptr();
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    if (failed_) return;
    while (p < end) {
        const ssize_t n = ::write(fd_, p, static_cast<std::size_t>(end - p));
        if (n > 0) {
            p += n;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        failed_ = true;
        const std::string message = "Cannot write to " + what_ + ": " + std::strerror(n < 0 ? errno : ENOSPC) + ".";
        NoteOutputFailure(message);
        throw FileError(message);
    }
}

void CheckOutputsDiffer(const Invocation& inv) {
    static const char* const kOutputs[] = {"out", "csv", "trace-file"};
    std::vector<std::pair<std::string, std::filesystem::path>> given;
    for (const char* option : kOutputs) {
        const auto path = inv.get(option);
        if (!path) continue;
        std::error_code ec;
        const auto type = std::filesystem::status(*path, ec).type();
        // A terminal, /dev/null or a FIFO may take both.
        if (type != std::filesystem::file_type::regular && type != std::filesystem::file_type::not_found) continue;
        const std::filesystem::path landing = Landing(*path);
        for (const auto& [other, otherLanding] : given)
            if (otherLanding == landing)
                throw UsageError("--" + other + " and --" + option + " name the same file, " + *path + ".");
        given.emplace_back(option, landing);
    }
}

}  // namespace korven::cli
