// The remote link of the real door as BBS software hands the caller over: a cooked pty on
// standard I/O (the door must make it raw), an inherited socket given by -HANDLE or DOOR32.SYS,
// with and without telnet. The test plays the caller and the BBS.
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

#include "tests/harness/process_harness.h"

namespace {

const std::string MENU_END = "\x1b[23;17H"; // the cursor goes to the main menu's prompt

// DOOR32.SYS for a caller on descriptor `handle`, comm type `comm` (1 serial/socket, 2 telnet).
std::string door32_sys(int comm, int handle) {
    return std::to_string(comm) + "\n" + std::to_string(handle) +
           "\n38400\nThe Board\n1\nJohn Doe\nJohnny\n100\n60\n1\n1\n";
}

class LinkProcess : public ::testing::Test {
  protected:
    DoorProcess::Options options(std::vector<std::string> arguments,
                                 DoorProcess::Link link = DoorProcess::Link::pty) {
        DoorProcess::Options o;
        o.arguments = std::move(arguments);
        o.directory = dir.path();
        o.link = link;
        return o;
    }
    bool logged_carrier_loss() {
        return dir.read("JXV30.LOG").find("] Carrier lost, exiting door\n") != std::string::npos;
    }
    TempDirectory dir;
};

// On a cooked pty a key would wait for a line end, be echoed by the tty, and every LF would
// leave as CR LF. Once the door has made it raw none of that happens.
TEST_F(LinkProcess, CookedPtyIsMadeRawKeysArriveAtOnceUnechoed) {
    dir.write("JXV30.CFG", "\n");
    dir.write("DOOR.SYS", sample_door_sys("JOHN DOE", "\n"));
    DoorProcess door(options({"JXV30.CFG"}));
    ASSERT_TRUE(door.wait_for(MENU_END)) << door.output();
    const size_t mark = door.output().size();
    door.send("~#~#~"); // not an answer of the menu: ignored by the door, echoed only by a tty
    door.send("Q");     // no line end after it
    ASSERT_TRUE(door.wait_for("ENTER", 10000, mark)) << door.output().substr(mark);
    EXPECT_EQ(door.output().find("~#~#~"), std::string::npos) << "the tty echoed the caller";
    // The door ends lines with LF CR; a tty adding CR before every LF would leave no LF bare.
    bool bare_line_feed = false;
    for (size_t i = 1; i < door.output().size(); ++i)
        if (door.output()[i] == '\n' && door.output()[i - 1] != '\r') bare_line_feed = true;
    EXPECT_TRUE(bare_line_feed) << "LF was turned into CR LF";
    door.send("\r\n"); // one Enter, as a CR LF terminal sends it
    EXPECT_EQ(door.wait_exit(10000), 0) << door.output();
}

TEST_F(LinkProcess, SocketHandleCarriesTheSessionAndItsCloseIsCarrierLoss) {
    dir.write("JXV30.CFG", "\n");
    dir.write("DOOR.SYS", sample_door_sys("JOHN DOE", "\n"));
    {
        DoorProcess door(options({"JXV30.CFG", "-HANDLE", "3"}, DoorProcess::Link::socket));
        ASSERT_TRUE(door.wait_for(MENU_END)) << door.output();
        door.send("Q");
        ASSERT_TRUE(door.wait_for("ENTER"));
        door.send("\r");
        EXPECT_EQ(door.wait_exit(10000), 0);
        EXPECT_EQ(door.output().find("\xFF\xFB"), std::string::npos) << "no telnet offer";
    }
    {
        DoorProcess door(options({"JXV30.CFG", "-HANDLE", "3"}, DoorProcess::Link::socket));
        ASSERT_TRUE(door.wait_for(MENU_END)) << door.output();
        door.hang_up();
        EXPECT_EQ(door.wait_exit(5000), 1);
        EXPECT_TRUE(logged_carrier_loss());
    }
}

TEST_F(LinkProcess, HandleThatIsNotOpenIsAStartUpFailure) {
    dir.write("JXV30.CFG", "\n");
    dir.write("DOOR.SYS", sample_door_sys("JOHN DOE", "\n"));
    DoorProcess door(options({"JXV30.CFG", "-HANDLE", "57"}));
    EXPECT_EQ(door.wait_exit(10000), 10); // the start-up failure code
    EXPECT_NE(door.output().find("Unable to access serial port, cannot continue."),
              std::string::npos)
        << door.output();
}

const std::string TELNET_OFFER("\xFF\xFB\x01\xFF\xFB\x03\xFF\xFB\x00\xFF\xFD\x00", 12);

// With -TELNET the socket is the caller's raw telnet connection: the door offers to echo, to
// suppress go-ahead and 8-bit bytes both ways, removes the client's negotiation from the keys
// and takes CR NUL as one Enter. The client's agreement to the offers is not answered.
TEST_F(LinkProcess, TelnetOptionNegotiatesAndFiltersCommands) {
    dir.write("JXV30.CFG", "\n");
    dir.write("DOOR32.SYS", door32_sys(2, 3));
    DoorProcess door(options({"JXV30.CFG", "-TELNET"}, DoorProcess::Link::socket));
    ASSERT_TRUE(door.wait_for(MENU_END)) << door.output();
    EXPECT_EQ(door.output().substr(0, 12), TELNET_OFFER);
    const size_t mark = door.output().size();
    // The client's answers and a window-size report, then the key.
    door.send(std::string("\xFF\xFD\x01\xFF\xFD\x03\xFF\xFD\x00\xFF\xFB\x00"
                          "\xFF\xFA\x1F\x00\x50\x00\x19\xFF\xF0Q",
                          22));
    ASSERT_TRUE(door.wait_for("ENTER", 10000, mark)) << door.output();
    EXPECT_EQ(door.output().find("\xFF", 12), std::string::npos) << "an answer was answered";
    door.send(std::string("\r\0", 2));
    EXPECT_EQ(door.wait_exit(10000), 0);
    EXPECT_FALSE(logged_carrier_loss());
}

// A telnet client's own offers and requests are answered once each: BINARY and
// SUPPRESS-GO-AHEAD from the client are accepted, the rest refused; asked again, they are not
// answered again.
TEST_F(LinkProcess, TelnetClientsOffersAreAnsweredOnce) {
    dir.write("JXV30.CFG", "\n");
    dir.write("DOOR.SYS", sample_door_sys("JOHN DOE", "\n"));
    DoorProcess door(options({"JXV30.CFG", "-HANDLE", "3", "-TELNET"}, DoorProcess::Link::socket));
    ASSERT_TRUE(door.wait_for(MENU_END)) << door.output();
    const size_t mark = door.output().size();
    const std::string offers("\xFF\xFB\x1F"  // WILL NAWS
                             "\xFF\xFB\x18"  // WILL TERMINAL-TYPE
                             "\xFF\xFD\x18"  // DO TERMINAL-TYPE
                             "\xFF\xFB\x01"  // WILL ECHO
                             "\xFF\xFB\x03", // WILL SUPPRESS-GO-AHEAD
                             15);
    door.send(offers + offers);
    const std::string answers("\xFF\xFE\x1F\xFF\xFE\x18\xFF\xFC\x18\xFF\xFE\x01\xFF\xFD\x03", 15);
    ASSERT_TRUE(door.wait_for(answers, 10000, mark)) << door.output().substr(mark).size();
    door.send("?"); // the menu is drawn again after the answers
    ASSERT_TRUE(door.wait_for(MENU_END, 10000, mark + answers.size())) << door.output();
    EXPECT_EQ(door.output().find("\xFF", mark + answers.size()), std::string::npos)
        << "answered twice";
    door.send("Q");
    ASSERT_TRUE(door.wait_for("ENTER", 10000, mark));
    door.send("\r");
    EXPECT_EQ(door.wait_exit(10000), 0);
}

// DOOR32.SYS comm type 2 alone is a socket the BBS has de-telnetted: no offer, no filtering.
TEST_F(LinkProcess, Door32CommTypeTwoAloneIsAPlainSocket) {
    dir.write("JXV30.CFG", "\n");
    dir.write("DOOR32.SYS", door32_sys(2, 3));
    DoorProcess door(options({"JXV30.CFG"}, DoorProcess::Link::socket));
    ASSERT_TRUE(door.wait_for(MENU_END)) << door.output();
    EXPECT_EQ(door.output().find('\xFF'), std::string::npos) << "telnet bytes sent";
    door.send("Q");
    ASSERT_TRUE(door.wait_for("ENTER"));
    door.send("\r");
    EXPECT_EQ(door.wait_exit(10000), 0);
}

TEST_F(LinkProcess, Door32PlainSocketHasNoTelnetAndHangsUpAsCarrierLoss) {
    dir.write("JXV30.CFG", "\n");
    dir.write("DOOR32.SYS", door32_sys(1, 3));
    DoorProcess door(options({"JXV30.CFG"}, DoorProcess::Link::socket));
    ASSERT_TRUE(door.wait_for(MENU_END)) << door.output();
    EXPECT_EQ(door.output().find("\xFF\xFB"), std::string::npos);
    door.hang_up();
    EXPECT_EQ(door.wait_exit(5000), 1);
    EXPECT_TRUE(logged_carrier_loss());
}

// A transmit ring far smaller than the main menu, and a caller that reads late: the menu still
// arrives byte for byte as with the default ring.
TEST_F(LinkProcess, SmallTransmitRingSendsTheWholeMenuToASlowCaller) {
    dir.write("DOOR.SYS", sample_door_sys("JOHN DOE", "\n"));
    std::string outputs[2];
    const char *configs[2] = {"\n", "TransmitBuffer 16\nReceiveBuffer 4\n"};
    for (int i = 0; i < 2; ++i) {
        dir.write("JXV30.CFG", configs[i]);
        DoorProcess door(options({"JXV30.CFG", "-HANDLE", "3"}, DoorProcess::Link::socket));
        usleep(300 * 1000); // the caller is slow to read
        ASSERT_TRUE(door.wait_for(MENU_END)) << door.output();
        outputs[i] = door.output();
        door.send("Q");
        ASSERT_TRUE(door.wait_for("ENTER"));
        door.send("\r");
        EXPECT_EQ(door.wait_exit(10000), 0);
    }
    EXPECT_GT(outputs[0].size(), 1000u);
    EXPECT_TRUE(outputs[0] == outputs[1]) << outputs[0].size() << " vs " << outputs[1].size();
}

} // namespace
