#!/usr/bin/env python3
"""Writes the seed inputs of every fuzz target into fuzz/corpus/<target>/: one or a few valid
files of each kind, in both line-end styles, so the fuzzer starts from inputs that reach deep
into each parser. Run from anywhere; rewrites the seeds it owns and leaves other files."""
import os
import struct

top = os.path.dirname(os.path.abspath(__file__))


def put(target, name, data):
    directory = os.path.join(top, "corpus", target)
    os.makedirs(directory, exist_ok=True)
    if isinstance(data, str):
        data = data.encode("latin-1")
    with open(os.path.join(directory, name), "wb") as f:
        f.write(data)


def lines(items, end="\r\n"):
    return end.join(items) + end


door_sys = ["COM1:", "19200", "8", "1", "19200", "Y", "Y", "Y", "Y", "JOHN Q CALLER",
            "Springfield, IL", "555-1212", "555-1313", "SECRET", "100", "42", "01/02/93",
            "3600", "60", "GR", "24", "Y", "1,2,3", "7", "12/31/99", "12", "Y", "0", "0",
            "0", "0", "01/01/93", "", "", "Sysop Name", "Johnny", "00:00", "Y", "Y", "Y",
            "14", "0", "01/01/93", "12:00", "12:30", "32768", "0", "0", "0", "Comment",
            "0", "10"]
put("fuzz_drop_door_sys", "door_sys_52_crlf", lines(door_sys))
put("fuzz_drop_door_sys", "door_sys_52_lf", lines(door_sys, "\n"))
put("fuzz_drop_door_sys", "door_sys_5", lines(["COM0:", "0", "8", "1", "N"]))
put("fuzz_drop_door_sys", "door_sys_20", lines(door_sys[:20], "\n"))

put("fuzz_drop_door32_sys", "door32_socket", lines(["2", "5", "38400", "Mystic 1.12",
    "1", "John Q Caller", "Johnny", "100", "60", "1", "1"]))
put("fuzz_drop_door32_sys", "door32_stdio", lines(["0", "-1", "0", "BBS", "7", "Caller",
    "Alias", "10", "30", "0", "3"], "\n"))

put("fuzz_drop_dorinfo", "dorinfo1", lines(["My BBS", "SYSOP", "NAME", "COM1",
    "19200 BAUD,N,8,1", "0", "JOHN", "CALLER", "Springfield, IL", "1", "100", "60"]))
put("fuzz_drop_dorinfo", "dorinfo_local", lines(["BBS", "A", "B", "COM0", "0 BAUD,N,8,1",
    "0", "X", "Y", "Z", "2", "5", "-1"], "\n"))

chain = ["1", "JOHNNY", "John Q Caller", "", "30", "M", "0", "01/01/93", "80", "24", "100",
         "0", "0", "1", "1", "3600", "C:\\BBS\\", "C:\\BBS\\DATA\\", "BBS.LOG", "19200",
         "1", "My BBS", "Sysop", "43200", "0", "0", "0", "0", "0", "8N1"]
put("fuzz_drop_chain_txt", "chain_crlf", lines(chain))
put("fuzz_drop_chain_txt", "chain_lf", lines(chain, "\n"))

sfdoors = ["1", "John Q Caller", "SECRET", "John", "19200", "1", "60", "12:00", "C:\\",
           "TRUE", "100", "10", "5", "0", "0", "0", "0", "0", "0", "FALSE", "555-1212",
           "12", "0", "0", "", "", "", "", "", "", "Springfield", "0", "", "", "", "", "",
           "", ""]
put("fuzz_drop_sfdoors", "sfdoors_39", lines(sfdoors))
put("fuzz_drop_sfdoors", "sfdoors_32", lines(sfdoors[:32], "\n"))

callinfo = ["John Q Caller", "3", "Springfield", "100", "60", "COLOR", "SECRET", "5",
            "30", "12:00", "555-1212", "555-1313", "01/01/93", "3", "0", "0", "0", "0",
            "0", "0", "1", "0", "0", "0", "0", "0", "0", "0", "1", "COM1", "19200"]
put("fuzz_drop_callinfo", "callinfo_crlf", lines(callinfo))
put("fuzz_drop_callinfo", "callinfo_lf", lines(callinfo, "\n"))


def counted(text, size):
    text = text.encode("latin-1")[:size]
    return bytes([len(text)]) + text + bytes(size - len(text))


def exitinfo(size):
    record = bytearray(size)
    record[0:2] = struct.pack("<H", 19200)
    record[2:2 + 36] = counted("My BBS", 35)
    record[86:86 + 36] = counted("John Q Caller", 35)
    record[122:122 + 26] = counted("Springfield", 25)
    record[200:204] = struct.pack("<I", 42)
    for at in range(250, min(size, 452), 7):
        record[at] = at & 0xFF
    return bytes(record)


put("fuzz_drop_exitinfo", "exitinfo_452", exitinfo(452))
put("fuzz_drop_exitinfo", "exitinfo_476", exitinfo(476))
put("fuzz_drop_exitinfo", "exitinfo_902", exitinfo(902))
put("fuzz_drop_exitinfo", "exitinfo_1493", exitinfo(1493))
put("fuzz_drop_exitinfo", "exitinfo_2363", exitinfo(2363))

with open(os.path.join(top, "..", "sample", "JXV30.CFG"), "rb") as f:
    put("fuzz_config_file", "sample_cfg", f.read())
put("fuzz_config_file", "custom_file",
    lines(["CustomFileName custom.drp", "CustomFileLine ComPort", "CustomFileLine UserName",
           "CustomFileLine ModemBPS", "CustomFileLine ANSI", "CustomFileLine City",
           "CustomFileLine MinutesLeft", "CustomFileLine SecondsLeft", "CustomFileLine Node",
           "CustomFileLine UserLastName", "CustomFileLine Alias", "CustomFileLine SysopName",
           "CustomFileLine Security", "CustomFileLine RIP", "CustomFileLine Ignore",
           "CustomFileLine HoursLeft"], "\n"))
put("fuzz_config_file", "every_keyword",
    lines(["Node 3", "BBSDir /var/bbs", "DoorDir /tmp", "LogFileName x.log",
           "DisableLogging", "SundayPagingHours 10:00 22:00", "MaximumDoorTime 30",
           "SysopName The Sysop ; comment", "SystemName A BBS", "LockedBPS 38400",
           "SerialPort 2", "InactivityTimeout 120", "PageDuration 9",
           "ChatUserColour bright white on blue", "PortAddress 0x3F8", "PortIRQ 4",
           "ReceiveBuffer 4096", "TransmitBuffer 4096", "FIFOTriggerSize 8",
           "DisableDTR ATH0", "NoDTRDisable", "Personality Standard", "NoFIFO",
           "PopupMenuHighKeyColour flashing yellow on red", "LocalMode"]))

put("fuzz_custom_drop_file", "items", lines(["2", "John Q. Caller", "38400", "N",
    "Bright", "1:30:15", "65535", "Y", "Springfield", "3", "Sysop Person"]))
put("fuzz_custom_drop_file", "long_line", "x" * 300 + "\r\n" + "a\0b\r\n" + "last")

for name, args in [("local", ["-L", "-N", "3"]), ("socket", ["-HANDLE", "5", "-TELNET"]),
                   ("words", ["JXV30.CFG", "-U", "John", "Q", "Caller", "-B", "38400",
                              "-LOCATION", "Some", "Where", "-BBSNAME", "My", "BBS"]),
                   ("connect", ["/C", "node1.cfg", "-CONNECT", "2323", "-T", "30",
                                "-S", "100", "-G", "0", "-P", "COM2", "-A", "3F8"]),
                   ("missing", ["-N"]), ("help", ["-?"])]:
    put("fuzz_command_line", name, "\0".join(args))

for name, text in [("words", "\0bright white on blue"), ("stop", "`flashing red on green`x"),
                   ("name", "\0jOHN o'BRIEN-SMITH, jr.\n"), ("grey", " grey on brown")]:
    put("fuzz_colour", name, text)

for name, text in [("ansi", "\0`Hello `bright white on blue`World`red`"),
                   ("avatar", "\1`Text `yellow`more`grey on black` end"),
                   ("other", "\0|A |bright green|B|unclosed")]:
    put("fuzz_print_formatted", name, text)

for name, text in [("ansi", "\x05\x1b[2J\x1b[1;33;44mHello\x1b[10;70HX\x1b[K\x1b[s\x1b[5A"
                            "\x1b[u\x1b[0m\x1b[2;5f\x1b[7C\x1b[3D\x1b[B\r\n" + "word " * 40),
                   ("avatar", "\x03\x0c\x16\x01\x1e\x16\x08\x05\x0aAB\x16\x02\x16\x03\x16"
                              "\x04\x16\x05\x16\x06\x16\x07\x19x\x10\x16\x19\x03abc\x05"),
                   ("window", "\x00\x16\x0a\x02\x03\x03\x05\x05\x16\x0b\x1f\x01\x01\x02\x02")]:
    put("fuzz_renderer", name, text)

# Window left, top, width, height, attribute, then scrolling/start/piece size, then the text.
fox = "The quick brown fox jumps over the lazy dog, again and again and again.\r\n"
for name, text in [("full_screen", "\x00\x00\x4f\x18\x07\x01" + fox * 30),
                   ("narrow_window", "\x0a\x05\x13\x04\x1e\x03" + fox * 6 + "\t\tx\b\by\a"),
                   ("last_column", "\x4f\x00\x00\x18\x70\x02" + "ab\tc\r\n" * 20),
                   ("not_scrolling", "\x00\x00\x4f\x18\x07\x00" + "w" * 85 + "\n" * 30)]:
    put("fuzz_console_text", name, text)

for name, data in [("negotiation", b"ab\xff\xfb\x01cd\xff\xfd\x03\xff\xffe\r\0f\r\ng"),
                   ("subneg", b"\xff\xfa\x18\x00xterm\xff\xff\xff\xf0ok\xff\xf1\xff")]:
    put("fuzz_telnet", name, data)

question = bytearray(1107)
question[0:14] = b"Favourite pet?"
question[71:74] = b"Cat"
question[102:105] = b"Dog"
question[1001:1003] = struct.pack("<h", 2)
question[1003:1007] = struct.pack("<HH", 5, 7)
question[1063:1065] = struct.pack("<H", 12)
question[1065] = 1
question[1067:1074] = b"Creator"
question[1103:1107] = struct.pack("<i", 1700000000)
put("fuzz_records", "question", bytes(question))
user = bytearray(736)
user[0:11] = b"Test Caller"
user[36:40] = b"\x01\x00\x01\x01"
put("fuzz_records", "user", bytes(user))

# Question files for the output forms: the pet question, then one of hostile texts and 30
# answers, then a deleted one.
hostile = bytearray(question)
hostile[0:71] = b"<script>alert(1)</script> \x1b[2J caf\x82 `bright red`".ljust(71, b"\0")
for i in range(30):
    hostile[71 + 31 * i:102 + 31 * i] = (b"<img src=x onerror=a()>,\"%d\"" % i).ljust(31, b"\0")
    hostile[1003 + 2 * i:1005 + 2 * i] = struct.pack("<H", i * 11)
hostile[1001:1003] = struct.pack("<h", 30)
hostile[1063:1065] = struct.pack("<H", sum(i * 11 for i in range(30)))
deleted = bytearray(question)
deleted[1066] = 1
put("fuzz_results_formats", "three_questions", bytes(question) + bytes(hostile) + bytes(deleted))
put("fuzz_results_formats", "torn", bytes(question) + bytes(hostile)[:500])


# The monitor protocol: a first byte of 1 for what a monitor reads, 0 for what a node reads.
def monitor_message(kind, payload=b""):
    return struct.pack("<BBH", kind, 0, len(payload)) + payload


hello = (b"JXVM" + struct.pack("<BHIhBB", 1, 1, 4242, 60, 1, 0) + bytes([8]) + b"JOHN DOE" +
         bytes([7]) + b"Anytown")
screen = bytes([1, 1, 1]) + bytes([0x20, 0x07]) * (80 * 25)
update = bytes([5, 2, 1]) + bytes([2, 1, 3]) + b"H\x1eI\x1e!\x1e" + bytes([25, 80, 1]) + b"Z\x70"
put("fuzz_monitor_protocol", "to_monitor",
    b"\x01" + monitor_message(1, hello) + monitor_message(2, screen) + monitor_message(3, update) +
    monitor_message(4) + monitor_message(5))
put("fuzz_monitor_protocol", "to_node",
    b"\x00" + monitor_message(0x81, bytes([1, 1])) +
    monitor_message(0x82, struct.pack("<4H", 0x2E00, 0x4800, ord("x"), 0x011B)) +
    monitor_message(0x83))
