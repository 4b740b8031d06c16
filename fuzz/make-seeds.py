#!/usr/bin/env python3
"""Writes the seed corpus of each fuzz target (fuzz/corpus/<target>/): a handful of
real frames and typed texts, laid out the way the target reads its input through
FuzzedDataProvider. Run it again after changing the order in which a target reads.

FuzzedDataProvider takes bytes, strings and "the rest" from the front of the input
and whole numbers from the back, one byte at a time with the most significant byte
first, so a seed is its front part followed by its whole numbers in reverse order.
"""

import hashlib
import json
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def crc16_modbus(data):
    crc = 0xFFFF
    for b in data:
        crc ^= b
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc


def with_crc(data):
    crc = crc16_modbus(data)
    return bytes(data) + bytes([crc & 0xFF, crc >> 8])


def hexbytes(text):
    return bytes.fromhex(text)


class Seed:
    def __init__(self):
        self.front = bytearray()
        self.back = bytearray()  # in the order the target takes them

    def integral(self, lowest, highest, value, bits):
        """ConsumeIntegralInRange<T>(lowest, highest) giving value, T of the given bits."""
        span = highest - lowest
        offset = value - lowest
        assert 0 <= offset <= span
        count = 0
        while count * 8 < bits and (span >> (count * 8)) > 0:
            count += 1
        for i in reversed(range(count)):
            self.back.append((offset >> (8 * i)) & 0xFF)
        return self

    def signed(self, value, bits):
        """ConsumeIntegral<intN_t>() giving value."""
        return self.integral(-(1 << (bits - 1)), (1 << (bits - 1)) - 1, value, bits)

    def unsigned(self, value, bits):
        return self.integral(0, (1 << bits) - 1, value, bits)

    def boolean(self, value):
        return self.unsigned(1 if value else 0, 8)

    def pick(self, size, index):
        """PickValueInArray over an array of size entries."""
        return self.integral(0, size - 1, index, 64)

    def string(self, text, max_length):
        """ConsumeRandomLengthString(max_length) giving text."""
        data = text.encode() if isinstance(text, str) else bytes(text)
        assert len(data) <= max_length
        self.front += data.replace(b"\\", b"\\\\")
        if len(data) < max_length:
            self.front += b"\\\n"  # a backslash and any other byte end the string
        return self

    def raw(self, data):
        """ConsumeBytes(n) or ConsumeRemainingBytes(): the bytes as they are."""
        self.front += data.encode() if isinstance(data, str) else bytes(data)
        return self

    def bytes(self):
        return bytes(self.front) + bytes(reversed(self.back))


def frame_codec():
    # count, delimiter, then the bytes (read as bytes and as text)
    def seed(count, delimiter, data):
        return Seed().signed(count, 16).string(delimiter, 3).raw(data)

    return {
        "hex-request": seed(6, " ", "01 03 00 1F 00 01"),
        "read-frame": seed(8, ",", with_crc(hexbytes("010300280001"))),
        "probe-frame": seed(8, "", hexbytes("0003000000058418")),
        "lower-case-hex": seed(3, " ", " 0a ff 10 "),
    }


def number_list():
    # the text alone
    return {
        "baud-rates": Seed().raw("300,600,1200,2400,4800,9600,19200,38400,57600,115200"),
        "signs-and-blanks": Seed().raw(" +7 , -8,9 "),
        "32-bit-limits": Seed().raw("2147483647,-2147483648"),
        "empty-piece": Seed().raw("1,,2"),
    }


def typed_numbers():
    # power of ten, 64-bit digits, decimals, then the typed text
    def seed(text, power=1, digits=12345, decimals=2):
        s = Seed().integral(-20, 20, power, 32)
        s.signed(digits, 64).integral(0, 6, decimals, 32)
        return s.raw(text)

    return {
        "tenths": seed("12.3"),
        "negative-tenths": seed("-1.5", digits=-15, decimals=1),
        "half": seed("2.5", power=0, digits=25, decimals=1),
        "exponent": seed(" 1e2 ", power=-1),
        "binary-trap": seed("0.35"),
        "offset-limit": seed("-12.8", digits=-128, decimals=1),
        "register-wrap": seed("65536", power=0, digits=65536, decimals=0),
        "comma": seed("1,5"),
        "not-a-number": seed("abc"),
    }


def command_planner():
    rows = ["Command8", "Command21", "Command20", "Command13", "Command12", "Command34", "Command35",
            "Command25", "Command6", "Command7", "Command64", "Command65", "Command60", "Command55",
            "Command9", "Command10", "Command36", "Command15", "Command14", "Command17", "Command16",
            "Command18", "Command11", "Command47", "Command46", "Command28", "Command38", "Command19",
            "Command22", "Command2", "Command27", "Command26", "Command3", "Command24"]

    # row, AD_High, selection, station text, then the value text
    def seed(button, slaveaddr="1", value="", selected=-1, ad_high=False):
        s = Seed().pick(len(rows), rows.index(button)).boolean(ad_high)
        s.boolean(True).integral(-1, 40, selected, 32)
        return s.string(slaveaddr, 40).raw(value)

    return {
        "read-temperature": seed("Command8"),
        "write-station": seed("Command21", value="5"),
        "write-sensor-type": seed("Command13", selected=29),
        "write-offset": seed("Command9", value="12.3"),
        "write-lower-limit": seed("Command17", slaveaddr="1.5", value="2.5"),
        "read-channel-32-bit": seed("Command18", ad_high=True),
        "module-temperature-at-0": seed("Command25", slaveaddr="abc"),
        "no-selection": seed("Command6"),
        "invalid-limit": seed("Command15", value="1e9"),
    }


def reply_decoder():
    codes = [-1, 0, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 14, 15, 26, 31, 36, 37, 50, 51, 60, 61]

    # code, window state, working values, CRC flag, then the reply
    def seed(code, message, position=-1, ad_high=False, close=True):
        s = Seed().boolean(True).pick(len(codes), codes.index(code))
        s.boolean(True).integral(-1, 31, position, 32).boolean(ad_high)
        s.signed(0, 16).signed(0, 32).signed(0, 16).boolean(close)
        return s.raw(hexbytes(message))

    return {
        "temperature-tenths": seed(2, "01 03 02 00 FA"),
        "failed-measurement": seed(2, "01 03 02 F8 00"),
        "temperature-hundredths": seed(12, "01 03 04 00 00 09 E5"),
        "sensor-type": seed(7, "01 03 02 00 42"),
        "ad-protocol-1": seed(60, "01 03 02 80 00", position=29),
        "ad-protocol-2": seed(61, "01 04 02 FF 38", position=20),
        "channel-1-wide": seed(37, "01 03 04 00 01 86 A0", position=27, ad_high=True),
        "open-loop": seed(37, "01 03 02 7F F0", position=29),
        "reset-echo": seed(4, "01 06 01 09 A5 5A"),
        "exception": seed(10, "01 83 02"),
        "bad-crc": seed(9, "01 03 02 00 01 00 00", close=False),
    }


def reply_framing():
    def request(s, address, function_index, reg, word):
        s.boolean(False).unsigned(address, 8).boolean(True).pick(3, function_index)
        s.unsigned(reg, 16).boolean(False).unsigned(word, 16)
        return s

    def answer(address, function_index, reg, word, registers=b""):
        s = request(Seed(), address, function_index, reg, word).integral(0, 2, 1, 32)
        return s.raw(registers).boolean(False)

    def exception(code):
        s = request(Seed(), 1, 0, 0x28, 1).integral(0, 2, 2, 32).unsigned(code, 8)
        return s.boolean(False)

    cut = request(Seed(), 1, 0, 0x02A8, 2).integral(0, 2, 1, 32).raw(hexbytes("00 00 09 E5"))
    cut.boolean(True).integral(0, 8, 6, 64).integral(0, 2, 1, 32)
    # The probe is a well-formed request: no answer is built, the rest is the reply.
    raw = Seed().boolean(True).integral(0, 10, 8, 32).raw(hexbytes("0003000000058418"))
    raw.integral(0, 2, 0, 32).raw(hexbytes("00 03 0A 00 01 00 02 00 03 00 04 00 05"))
    return {
        "read-answer": answer(1, 0, 0x28, 1, hexbytes("00 FA")),
        "input-read-answer": answer(1, 1, 0x0000, 1, hexbytes("FF 38")),
        "write-echo": answer(1, 2, 0x1E, 5),
        "exception": exception(2),
        "cut-short": cut,
        "probe-and-garbage": raw,
    }


def sim_requests():
    options = ["--address", "--sensor", "--input", "--seed", "--exception-register", "--baud", "--parity", "--stop"]
    registers = [0x0000, 0x0005, 0x0006, 0x0007, 0x001E, 0x001F, 0x0020, 0x0021, 0x0022, 0x0023,
                 0x0025, 0x0028, 0x003C, 0x0050, 0x00DC, 0x0109, 0x0190, 0x0258, 0x02A8, 0x02F8, 0x0334]
    functions = [0x03, 0x04, 0x06]

    def config(s, pairs, master_at_first_line=True):
        s.integral(0, 4, len(pairs), 32)
        for name, value in pairs:
            s.pick(len(options), options.index(name)).string(value, 16)
        return s.boolean(master_at_first_line)

    def step(s, ms):
        return s.integral(0, 1 << 32, ms, 64)

    def request(s, ms, function, reg, word, to_module=True, modules=1, which=0):
        step(s, ms).integral(0, 2, 2, 32).boolean(to_module)
        if to_module:
            s.integral(0, modules - 1, which, 64)
        else:
            s.unsigned(0, 8)
        s.boolean(True).pick(3, functions.index(function))
        s.boolean(True).pick(len(registers), registers.index(reg))
        s.boolean(False).unsigned(word, 16)
        return s

    def raw(s, ms, data, close):
        step(s, ms).integral(0, 2, 1 if close else 0, 32)
        s.integral(0, 258 if close else 260, len(data), 32)
        return s.raw(data)

    loop = config(Seed(), [("--sensor", "4~20mA"), ("--input", "12mA")])
    request(loop, 0, 0x03, 0x0028, 1)
    request(loop, 50, 0x03, 0x0190, 1)
    request(loop, 50, 0x04, 0x0000, 1)
    request(loop, 50, 0x03, 0x0334, 2)

    settings = config(Seed(), [("--address", "7"), ("--seed", "42")])
    request(settings, 0, 0x06, 0x02F8, 0x0012)
    request(settings, 100, 0x03, 0x02F8, 1, to_module=False)
    request(settings, 100, 0x06, 0x0005, 1)
    request(settings, 100, 0x06, 0x0025, 0x5AA5)
    request(settings, 100, 0x03, 0x02A8, 2)

    reset = config(Seed(), [])
    request(reset, 500, 0x06, 0x0109, 0xA55A)
    request(reset, 3000, 0x06, 0x0109, 0xA55A)

    faults = config(Seed(), [("--exception-register", "0x28"), ("--input", "85C")])
    request(faults, 0, 0x03, 0x0028, 1)
    raw(faults, 10, hexbytes("01 10 00 00 00 01 02"), close=True)
    raw(faults, 10, hexbytes("01 03 00 28 00 01 00 00"), close=False)
    request(faults, 10, 0x03, 0x0020, 0, to_module=False)

    # Three modules: a read of station 0 collides; each answers its own address.
    bus = config(Seed(), [("--address", "3,17,200"), ("--baud", "19200")])
    request(bus, 0, 0x03, 0x001E, 1, to_module=False)
    for which in range(3):
        request(bus, 100, 0x03, 0x0021, 1, modules=3, which=which)
    request(bus, 100, 0x06, 0x0006, 25, modules=3, which=1)

    return {"analog-loop": loop, "settings-and-restart": settings, "reset-window": reset, "faults": faults,
            "three-modules": bus}


def profile():
    # the file's text alone
    return {
        "transmitter": Seed().raw("; cabinet 3 transmitters\nSensor = 4~20mA\nupper=100.0\nlower = 0\n"),
        "communication": Seed().raw("address = 3\nbaud = 19200 ; after the restart\nparity = ODD\nstop-bits = 2\n"),
        "rtd-and-auto-send": Seed().raw("sensor = PT100\noffset = -0.3\nsampling-rate = 100HZ\nauto-send = on\n"
                                        "auto-send-interval = 10\nauto-send-protocol = 1\n"),
        "problems": Seed().raw("upper = 100\nUPPER = 90\ntemperature = 20\nrestart = yes\nthis is not ini\n"),
        "eighteen-digit-lower": Seed().raw(";\nlower=940000000000777497"),
        "a-section": Seed().raw("upper = 100\n[cabinet-3]\nlower = 0\n  [indented]\n"),
    }


def fleet_file():
    # the texts of a.ini and b.ini, then the fleet file's
    def seed(a, b, fleet):
        return Seed().string(a, 200).string(b, 200).raw(fleet)

    tx = "sensor = 4~20mA\nupper = 100\n"
    rtd = "sensor = PT100\noffset = -0.3\n"
    return {
        "two-modules": seed(tx, rtd, "[cabinet-3/left]\nport = COM5\naddress = 3\nprofile = a.ini\n"
                                     "[cabinet-3/right]\nport = /dev/ttyUSB1\nbaud = 19200\nparity = ODD\n"
                                     "stop-bits = 2\nprofile = b.ini\n"),
        "defaults": seed(tx, rtd, "[one]\nport = COM1\nprofile = a.ini\n"),
        "problems": seed(tx, "offset = 20\n", "port = COM1\n[x]\naddress = 300\nbaud = 43000\nparity = mark\n"
                                              "stop-bits = 1.5\ncolour = red\nprofile = b.ini\n[y]\nport = COM2\n"
                                              "profile = missing.ini\n"),
    }


def master_framing():
    rates = [1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200]
    functions = [0x03, 0x04, 0x06]

    def line(s, baud=9600, response=300, gap=50, retries=1):
        s.pick(len(rates), rates.index(baud)).pick(3, 0).boolean(False)
        return s.integral(1, 1000, response, 32).integral(1, 100, gap, 32).integral(0, 2, retries, 32)

    def request(s, function, reg, word):
        s.boolean(True).unsigned(1, 8).pick(3, functions.index(function)).unsigned(reg, 16)
        return s.unsigned(word, 16) if function == 0x06 else s.integral(1, 125, word, 16)

    # A read of one register answered in two pieces, 2 ms after the request left the
    # line and 1 ms apart, with a stray byte after it.
    pieces = line(Seed())
    request(pieces, 0x03, 0x0028, 1).boolean(False).raw(hexbytes("00 F7"))
    pieces.boolean(True).integral(0, 299_998, 2000, 64)
    pieces.integral(1, 7, 3, 64).integral(0, 50_000, 1000, 64).integral(1, 4, 4, 64).integral(0, 50_000, 0, 64)
    pieces.integral(0, 8, 1, 32).raw(b"\x00")

    # A write echoed at 115200, its exception on the retry after a garbled first reply.
    retry = line(Seed(), baud=115200)
    request(retry, 0x06, 0x001E, 5).boolean(True).unsigned(2, 8).boolean(False).boolean(False)
    retry.integral(0, 4, 1, 32).integral(0, 2_000_000, 500, 64).boolean(False).integral(1, 12, 4, 32)
    retry.raw(hexbytes("01 06 00 1E"))
    retry.integral(0, 4, 1, 32).integral(0, 2_000_000, 900, 64).boolean(True)
    retry.integral(0, 4, 0, 64).integral(1, 5, 5, 64).boolean(False)

    # Another function: the reply ends at the first gap; the device goes away later.
    other = line(Seed(), retries=0)
    other.boolean(False).integral(2, 8, 2, 32).raw(hexbytes("01 11"))
    other.boolean(True).integral(0, 20_000, 100, 32).integral(1, 12, 2, 32).raw(hexbytes("FF FF"))
    other.integral(0, 4, 1, 32).integral(0, 2_000_000, 5000, 64).integral(1, 12, 7, 32)
    other.raw(with_crc(hexbytes("01 11 02 AB CD")))
    other.boolean(True).integral(0, 5_000_000, 2_000_000, 32)

    return {"read-in-pieces": pieces, "write-retried": retry, "other-function": other}


def mbap_client():
    # A request (whether its CRC is added, its length, its bytes), the pieces of the
    # stream after it (whole frames: the PDU's length and bytes, the transaction, the
    # unit; or any bytes), and whether the reply is added at the end.
    def request(data, crc=True):
        seed = Seed().boolean(crc)
        seed.integral(0, 260 if crc else 12, len(data), 32).raw(data)
        return seed

    def frame(seed, pdu, transaction, unit):
        seed.boolean(True).integral(1, 20, len(pdu), 32).raw(pdu)
        return seed.unsigned(transaction, 16).unsigned(unit, 8)

    read = hexbytes("010300280001")
    answer = hexbytes("0302 00F7")
    return {
        "read-and-reply": frame(request(read).integral(0, 4, 1, 32), answer, 1, 0x01),
        "stray-then-reply": frame(request(read).integral(0, 4, 1, 32), answer, 7, 0x01).boolean(True),
        "other-unit": frame(request(read).integral(0, 4, 1, 32), answer, 1, 0x02).boolean(True),
        "garbage": request(read).integral(0, 4, 1, 32).boolean(False).integral(0, 20, 5, 32)
        .raw(hexbytes("DEADBEEF00")),
        "short-request": request(hexbytes("0103"), crc=False).integral(0, 4, 0, 32),
    }


def sealed(line):
    """The line as the tool appends it: its "checksum", the SHA-256 of its compact JSON."""
    fields = json.loads(line)
    compact = json.dumps(fields, ensure_ascii=False, separators=(",", ":"))
    fields["checksum"] = "sha256:" + hashlib.sha256(compact.encode()).hexdigest()
    return json.dumps(fields, ensure_ascii=False, separators=(",", ":")) + "\n"


def records():
    # the file's text alone: record lines of each kind, sealed and not, and corrections
    calibration = sealed('{"kind":"calibration","command":"calibrate","run":"R-1","time":"2026-03-04T09:15:27.412Z",'
                         '"id":24296,"unit":"\u00b0C","reference":"TC calibrator SN 1234","by":"J. Smith",'
                         '"points":[{"reference":25.0,"as-found":{"mean":25.8,"decision":"fail"},'
                         '"as-left":{"mean":25.0,"decision":"pass"}}],"result":"pass"}')
    intent = ('{"kind":"commissioning","entry":"intent","run":"M-1","time":"2026-03-05T11:00:00.000Z","id":7,'
              '"before":{"upper":"50.0"},"plan":{"upper":{"written-as":"100.0"}}}\n')
    result = ('{"kind":"commissioning","entry":"result","run":"M-1","time":"2026-03-05T11:00:01.000Z","id":7,'
              '"after":{"upper":"100.0"},"written":["upper"],"result":"verified"}\n')
    correction = sealed('{"kind":"correction","corrects":"R-1","time":"2026-03-06T08:00:00.000Z","by":"A. Lee",'
                        '"reason":"typo","fields":{"tag":"TT-102","by":"J. Smyth"}}')
    return {
        "calibration-and-corrections": Seed().raw(calibration + correction + correction.replace("R-1", "R-9")),
        "commissioning": Seed().raw(intent + result + intent.replace("M-1", "M-2")),
        "older-and-broken": Seed().raw('{"time":"2025-11-20T08:00:01.000Z","id":11111,"result":"verified"}\r\n'
                                       '{"kind":"calibration","com\n\n{"kind":"correction","fields":[]}\n'),
    }


TARGETS = {
    "frame_codec": frame_codec,
    "mbap_client": mbap_client,
    "number_list": number_list,
    "typed_numbers": typed_numbers,
    "command_planner": command_planner,
    "reply_decoder": reply_decoder,
    "reply_framing": reply_framing,
    "sim_requests": sim_requests,
    "profile": profile,
    "fleet_file": fleet_file,
    "records": records,
    "master_framing": master_framing,
}


def main():
    for target, seeds in TARGETS.items():
        folder = os.path.join(HERE, "corpus", target)
        os.makedirs(folder, exist_ok=True)
        for name, seed in seeds().items():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(seed.bytes())
    return 0


if __name__ == "__main__":
    sys.exit(main())
