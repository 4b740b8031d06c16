// The serial line's driver on Windows: FlushFileBuffers waits until the port has
// transmitted every byte; Windows has no RS-485 mode a program can ask a driver for.

#include "platform/os/SerialLine.h"

#include <windows.h>

bool DrainSerialOutput(SerialHandle handle)
{
    return ::FlushFileBuffers(static_cast<HANDLE>(handle)) != 0;
}

KernelRs485Opening EnableKernelRs485(SerialHandle, const KernelRs485Request&)
{
    return {nullptr, "it is not available on Windows"};
}
