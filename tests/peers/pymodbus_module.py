#!/usr/bin/python3
"""A VELT4410 module played by pymodbus, an independent Modbus implementation.

The datastore holds the module's registers as tools/velt4410-sim/REGISTERS.md
gives them, in the state the simulator starts in: PT100, 9600 baud, no parity, one
stop bit, range 0 to 100.0, and a temperature that reads 24.7. The module answers
its own station address and station 0, as the module does.

Two ways to serve it:
  --rtu DEVICE   Modbus RTU on a serial device, e.g. one end of a socat pair:
                 socat -d -d pty,raw,echo=0 pty,raw,echo=0
  --tcp PORT     Modbus TCP on 127.0.0.1:PORT (0: a free port)

Once serving, it prints one line on standard output, "READY DEVICE" or
"READY tcp://127.0.0.1:PORT", and runs until SIGTERM or SIGINT.

Run it with Debian's Python (/usr/bin/python3, python3-pymodbus 3.0). Its slave
context adds 1 to every address unless zero_mode is set; the module's registers
are the addresses on the wire, so zero_mode is set.
"""

import argparse
import asyncio
import signal
import sys

from pymodbus.datastore import ModbusSequentialDataBlock, ModbusServerContext, ModbusSlaveContext
from pymodbus.server.async_io import ModbusSerialServer, ModbusTcpServer
from pymodbus.transaction import ModbusRtuFramer, ModbusSocketFramer

# The highest register the module has (0x0335, the second word of channel 1's
# 32-bit AD value), and one more.
REGISTER_COUNT = 0x0336

HARDWARE_ID = 0x5EE8  # 24296

# Register: value, as the simulator starts with its input at 24.7 °C
# (tools/velt4410-sim/REGISTERS.md; velt4410-sim --input 24.7C).
MODULE_REGISTERS = {
    0x0000: 35237,   # AD value, the protocol-1 count (by 03)
    0x0005: 0,       # auto-send off
    0x0006: 10,      # auto-send interval: every second
    0x0007: 0,       # auto-send protocol 1
    0x001E: 1,       # station address
    0x001F: 5,       # baud rate: position 5, 9600
    0x0020: 312,     # module temperature, 31.2
    0x0021: HARDWARE_ID,
    0x0022: 0,       # stop bits "1.0"
    0x0023: 0,       # parity none
    0x0025: 0,       # restart guard (reads 0)
    0x0028: 247,     # temperature, 24.7
    0x003C: 1000,    # upper range limit, 100.0
    0x0050: 0,       # lower range limit
    0x00DC: 0,       # sensor type PT100
    0x0109: 0,       # reset guard (reads 0)
    0x0190: 247,     # channel 1 AD value, tenths of a degree for PT100
    0x0258: 0,       # sampling rate "20HZ"
    0x02A8: 0,       # temperature in hundredths, 2470, high word
    0x02A9: 2470,    #   low word
    0x02F8: 0,       # offset
    0x0334: 0,       # channel 1 AD value x 10, 2470, high word
    0x0335: 2470,    #   low word
}

PROTOCOL_2_COUNT = 2470  # 0x0000 by 04


def module_context():
    values = [0] * REGISTER_COUNT
    for register, value in MODULE_REGISTERS.items():
        values[register] = value
    # 04 reads the same registers as 03, but for 0x0000: the protocol-2 count.
    inputs = list(values)
    inputs[0x0000] = PROTOCOL_2_COUNT
    return ModbusSlaveContext(
        hr=ModbusSequentialDataBlock(0, values),
        ir=ModbusSequentialDataBlock(0, inputs),
        zero_mode=True,
    )


async def serve(arguments):
    module = module_context()
    # Station 0 reaches the same module; a station of no module gets no answer.
    context = ModbusServerContext(slaves={arguments.address: module, 0: module}, single=False)
    stop = asyncio.Event()
    loop = asyncio.get_running_loop()
    for number in (signal.SIGTERM, signal.SIGINT):
        loop.add_signal_handler(number, stop.set)

    if arguments.rtu:
        server = ModbusSerialServer(context, ModbusRtuFramer, port=arguments.rtu, baudrate=arguments.baud,
                                    ignore_missing_slaves=True)
        await server.start()
        if server.transport is None:
            print(f"cannot open {arguments.rtu}", file=sys.stderr)
            return 1
        ready = arguments.rtu
        task = None
    else:
        server = ModbusTcpServer(context, ModbusSocketFramer, address=("127.0.0.1", arguments.tcp),
                                 ignore_missing_slaves=True)
        task = asyncio.create_task(server.serve_forever())
        await server.serving
        ready = "tcp://127.0.0.1:%d" % server.server.sockets[0].getsockname()[1]

    print("READY " + ready, flush=True)
    await stop.wait()
    await server.shutdown()
    if task:
        task.cancel()
    return 0


def main():
    parser = argparse.ArgumentParser(description="A VELT4410 module played by pymodbus.")
    where = parser.add_mutually_exclusive_group(required=True)
    where.add_argument("--rtu", metavar="DEVICE", help="serve Modbus RTU on this serial device")
    where.add_argument("--tcp", metavar="PORT", type=int, help="serve Modbus TCP on 127.0.0.1:PORT (0: a free port)")
    parser.add_argument("--baud", type=int, default=9600, help="the serial device's rate (default 9600)")
    parser.add_argument("--address", type=int, default=1, choices=range(1, 248), metavar="N",
                        help="the module's station address, 1 to 247 (default 1)")
    return asyncio.run(serve(parser.parse_args()))


if __name__ == "__main__":
    sys.exit(main())
