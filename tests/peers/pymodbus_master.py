#!/usr/bin/python3
"""pymodbus as an independent Modbus master against velt4410-sim.

    pymodbus_master.py rtu DEVICE          RTU framer on a serial device (9600 8N1)
    pymodbus_master.py rtu-over-tcp PORT   RTU framer over TCP (a device server)
    pymodbus_master.py tcp PORT            Modbus TCP (a gateway)

Station 1 is read and written, station 9 (no module there) asked once; one JSON
object on standard output with what pymodbus decoded. The values are checked by the
test that runs this, not here: pymodbus's texts are its own.
"""

import json
import sys

from pymodbus.client import ModbusSerialClient, ModbusTcpClient
from pymodbus.transaction import ModbusRtuFramer


def connect(mode, target):
    if mode == "rtu":
        return ModbusSerialClient(port=target, framer=ModbusRtuFramer, baudrate=9600, bytesize=8,
                                  parity="N", stopbits=1, timeout=1)
    if mode == "rtu-over-tcp":
        return ModbusTcpClient("127.0.0.1", port=int(target), framer=ModbusRtuFramer, timeout=1)
    if mode == "tcp":
        return ModbusTcpClient("127.0.0.1", port=int(target), timeout=1)
    raise SystemExit("unknown mode " + mode)


def registers(response):
    return None if response.isError() else list(response.registers)


def main():
    mode, target = sys.argv[1], sys.argv[2]
    client = connect(mode, target)
    if not client.connect():
        raise SystemExit("cannot connect to " + target)
    result = {
        # Address and baud-rate position (0x1E, 0x1F), temperature (0x28).
        "line": registers(client.read_holding_registers(0x1E, 2, slave=1)),
        "temperature": registers(client.read_holding_registers(0x28, 1, slave=1)),
        "input": registers(client.read_input_registers(0x00, 1, slave=1)),
    }
    written = client.write_register(0x50, 57, slave=1)  # the lower limit, 5.7
    result["written"] = None if written.isError() else [written.address, written.value]
    result["lower"] = registers(client.read_holding_registers(0x50, 1, slave=1))
    refused = client.read_holding_registers(0x1000, 1, slave=1)
    result["refused"] = getattr(refused, "exception_code", None)
    if mode == "tcp":
        empty = client.read_holding_registers(0x28, 1, slave=9)
        result["empty-unit"] = getattr(empty, "exception_code", None)
    client.close()
    print(json.dumps(result))


if __name__ == "__main__":
    main()
