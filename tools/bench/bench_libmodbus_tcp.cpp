// The plainest Modbus TCP read loop there is, by libmodbus, an independent
// implementation: one connection to a gateway, the temperature register read COUNT
// times, back to back. What velt4410-cli's watch over modbus-tcp:// is compared
// with (run-gateway-benchmark.sh).
//
//   bench_libmodbus_tcp PORT COUNT
// prints the reads per second, and the number of reads that failed.

#include <modbus.h>

#include <chrono>
#include <cstdio>
#include <cerrno>
#include <cstdint>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_libmodbus_tcp PORT COUNT\n");
        return 2;
    }
    const int port = std::atoi(argv[1]);
    const int count = std::atoi(argv[2]);
    modbus_t* context = modbus_new_tcp("127.0.0.1", port);
    if (!context || modbus_connect(context) != 0) {
        std::fprintf(stderr, "bench_libmodbus_tcp: cannot connect to 127.0.0.1:%d: %s\n", port, modbus_strerror(errno));
        return 1;
    }
    modbus_set_slave(context, 1);
    constexpr int kTemperatureRegister = 0x28;
    int failed = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
        std::uint16_t value = 0;
        if (modbus_read_registers(context, kTemperatureRegister, 1, &value) != 1) {
            ++failed;
            std::fprintf(stderr, "bench_libmodbus_tcp: read %d: %s\n", i + 1, modbus_strerror(errno));
        }
    }
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    std::printf("%.1f %d\n", count / seconds.count(), failed);
    modbus_close(context);
    modbus_free(context);
    return 0;
}
