/*
 * Opens links for COM numbers, device paths and TCP URLs. devicePathOf resolves the name, and
 * openDevice picks the link type by scheme and sets up direction control. open then applies the
 * line settings, flushes, and wraps the link for echo removal. The shared COM map is guarded by
 * mapMutex_.
 */
#include "QtLink.h"

#include "DeviceServerLink.h"
#include "LinkOptionsSetting.h"
#include "ModbusTcpLink.h"
#include "PortNameReading.h"
#include "Rs485DirectionSetup.h"
#include "SerialDevice.h"
#include "SerialPortLink.h"
#include "SystemClock.h"
#include "TcpEndpoint.h"
#include "platform/EchoLink.h"
#include "platform/os/PortNames.h"

QtLinkOpener::QtLinkOpener(SettingsStore& settings)
    : map_(settings), connectTimeoutMs_(ConnectTimeoutSetting(settings)), options_(LinkOptionsSetting(settings))
{
}

std::unique_ptr<Link> QtLinkOpener::onLine(std::unique_ptr<Link> link) const
{
    // A gateway answers in frames of its own: no adapter's echo reaches this side.
    if (link->pairsReplies())
        return link;
    // Every other link is wrapped in EchoLink with the configured echo mode and the machine clock.
    return std::make_unique<EchoLink>(std::move(link), options_.echo, MachineClock());
}

std::string QtLinkOpener::devicePath(std::int32_t number)
{
    // ComPortMap reads its map at the first call and keeps it, so calls arriving from several
    // threads are serialized here.
    const std::lock_guard<std::mutex> lock(mapMutex_);
    return map_.devicePath(number);
}

std::string QtLinkOpener::devicePathOf(const std::string& port)
{
    // "com5" goes through the map and may give an empty path. A TCP endpoint URL is kept as
    // written, and any other name goes to DevicePathOf.
    if (const auto number = ComNumberOf(port))
        return devicePath(*number);
    return IsTcpEndpointUrl(port) ? port : DevicePathOf(port);
}

PortName QtLinkOpener::readName(const std::string& port) const { return ReadPortName(port); }

std::string QtLinkOpener::deviceOf(const std::string& port)
{
    const std::string path = devicePathOf(port);
    if (path.empty() || IsTcpEndpointUrl(path))
        return readName(path.empty() ? port : path).same;
    return RealDevicePath(QString::fromStdString(path)).toStdString();
}

LinkOpening QtLinkOpener::openDevice(const std::string& path)
{
    LinkOpening opening;
    if (IsTcpUrl(path))
        opening = OpenDeviceServerLink(path, connectTimeoutMs_, BytesTakeLineTime(options_.lineTiming, false));
    else if (IsModbusTcpUrl(path))
        opening = OpenModbusTcpLink(path, connectTimeoutMs_);
    else
        opening = OpenSerialPortLink(path, options_.lineTiming);
    if (!opening.link)
        return opening;
    // A link that cannot do the configured direction control is dropped, and the opening is
    // reported as Unable with UseDirection's reason.
    if (std::string problem = UseDirection(opening.link, options_); !problem.empty())
        return {nullptr, LinkOpenError::Unable, std::move(problem)};
    return opening;
}

LinkOpening QtLinkOpener::open(const std::string& port, const LinkLine& line)
{
    const std::string path = devicePathOf(port);
    // An empty path, such as one from a COM number mapped to nothing, fails before any device is
    // touched.
    if (path.empty())
        return {nullptr, LinkOpenError::NoSuchPort, port + " is not mapped to any device"};
    LinkOpening opening = openDevice(path);
    if (!opening.link)
        return opening;

    Link& link = *opening.link;
    // The && chain stops at the first refusal, so later settings are not tried. The link is then
    // destroyed along with the failed opening.
    const bool applied = link.applyLine(line.settings()) && link.setFlow(FlowControl::None) &&
                         // As the window does: DTR and RTS raised, for adapters powered or
                         // steered by them. Where direction control switches RTS, raising it
                         // counts as applied and changes nothing.
                         link.setModemLine(ModemLine::Dtr, true) && link.setModemLine(ModemLine::Rts, true);
    if (!applied)
        return {nullptr, LinkOpenError::Refused,
                path + " refused the line settings (" + std::to_string(line.baud) + " baud)"};
    // Bytes that arrived before the settings took hold are dropped, so the first read sees only
    // what comes afterwards.
    link.flush();
    // Wrapping comes last, so the settings and the flush above go to the raw link.
    opening.link = onLine(std::move(opening.link));
    return opening;
}
