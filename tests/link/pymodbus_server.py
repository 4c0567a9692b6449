#!/usr/bin/python3
"""An independent Modbus TCP server for the interoperability test: pymodbus from Debian,
serving one unit with a register map and the basic identification objects on loopback.
Prints the port it listens on, then serves until it is terminated."""

import asyncio
import sys

from pymodbus.datastore import ModbusSequentialDataBlock, ModbusServerContext, ModbusSlaveContext
from pymodbus.device import ModbusDeviceIdentification
from pymodbus.server import StartAsyncTcpServer

UNIT = int(sys.argv[1]) if len(sys.argv) > 1 else 1


async def main():
    holding = [0] * 200
    holding[0:3] = [2, 14, 21027]
    holding[8] = 0x0100
    for i in range(10):
        holding[20 + i] = 0xA000 + i * 0x111
    inputs = [0] * 200
    inputs[5] = 0xBEEF
    store = ModbusSlaveContext(
        hr=ModbusSequentialDataBlock(0, holding),
        ir=ModbusSequentialDataBlock(0, inputs),
        zero_mode=True,
    )
    context = ModbusServerContext(slaves={UNIT: store}, single=False)
    identity = ModbusDeviceIdentification(
        info_name={"VendorName": "Peer Vendor", "ProductCode": "PEER-42", "MajorMinorRevision": "3.1"}
    )
    server = await StartAsyncTcpServer(
        context=context, identity=identity, address=("127.0.0.1", 0), defer_start=True
    )
    task = asyncio.create_task(server.serve_forever())
    await server.serving
    print(server.server.sockets[0].getsockname()[1], flush=True)
    await task


asyncio.run(main())
