#pragma once
// The pseudo-terminal a virtual bus serves: the master end stays with the bus for its whole life; the
// slave end ("/dev/pts/N") is what clients open, as often as they like, one after another. The bus keeps
// one slave descriptor of its own open so that the pair survives clients coming and going (and keeps
// their line settings), and starts the line in raw mode at 1000000 bit/s.

#include <string>

namespace korven::vbus {

class PtyPort {
public:
    // Throws std::system_error when no pseudo-terminal can be had.
    PtyPort();
    ~PtyPort();
    PtyPort(const PtyPort&) = delete;
    PtyPort& operator=(const PtyPort&) = delete;

    int master() const { return master_; }      // non-blocking
    const std::string& slavePath() const { return slavePath_; }

    // Lifts the exclusive-use mark (TIOCEXCL) a client may have left on the terminal. On a
    // pseudo-terminal the mark outlives the client that set it, and would keep every later client
    // without privileges out.
    void releaseExclusive();

private:
    int master_ = -1;
    int heldSlave_ = -1;
    std::string slavePath_;
};

}  // namespace korven::vbus
