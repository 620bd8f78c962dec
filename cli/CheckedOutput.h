#pragma once
// Every write of the tool is checked, and the first one that fails ends the command with one message and
// exit 2 (a file error). Standard output goes through a DescriptorBuffer, whose failed write throws
// through the stream; files go through LineFile. A failure where nothing can be thrown (the bus library's
// trace callback) is kept here and ends the command at its next check.

#include <array>
#include <optional>
#include <streambuf>
#include <string>

namespace korven::cli {

// Keeps the first output failure ("Cannot write PATH: reason."); later ones are dropped. Any thread.
void NoteOutputFailure(const std::string& message);
std::optional<std::string> OutputFailure();
// Throws the kept failure as a file error; nothing when every write went well.
void CheckOutput();

// A buffered stream buffer over a descriptor the tool does not own (standard output). A write that
// fails (full disk, closed pipe) is noted and thrown as a file error naming `what`; the stream must
// have badbit among its exceptions for the error to come out of it. Nothing is written after that.
class DescriptorBuffer : public std::streambuf {
public:
    DescriptorBuffer(int fd, std::string what);
    DescriptorBuffer(const DescriptorBuffer&) = delete;
    DescriptorBuffer& operator=(const DescriptorBuffer&) = delete;
    bool failed() const { return failed_; }

protected:
    int_type overflow(int_type c) override;
    int sync() override;

private:
    void writeOut();

    int fd_;
    std::string what_;
    bool failed_ = false;
    std::array<char, 16384> buffer_{};
};

// The same file named for two outputs (--csv f --trace-file f, --out f --trace-file f) is a usage error;
// checked before any file is opened.
class Invocation;
void CheckOutputsDiffer(const Invocation& inv);

// "cannot write x: reason" as a sentence: "Cannot write x: reason."
std::string Sentence(std::string text);

}  // namespace korven::cli
