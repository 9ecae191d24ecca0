// Command-port library on standalone Asio: one io_context and one thread per open port.
#include "cmdcontrol.h"

#include <asio.hpp>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Number of Port objects in existence (diagnostics: cmdcontrol_port_objects).
std::atomic<int> g_portObjects{0};

class Port : public std::enable_shared_from_this<Port> {
public:
    explicit Port(CmdRecvCallback cb) : m_cb(cb), m_work(asio::make_work_guard(m_io))
    {
        g_portObjects.fetch_add(1);
    }
    virtual ~Port() { g_portObjects.fetch_sub(1); }

    // The thread holds its own reference to the port: a port closed from inside its own
    // callback stays alive until that thread has left every handler, and is then destroyed
    // by it.
    void StartThread()
    {
        m_thread = std::thread([self = shared_from_this()] {
            for (;;) {
                try {
                    self->m_io.run();
                    break;
                } catch (const std::exception& e) {
                    std::fprintf(stderr, "cmdcontrol: port %d: %s\n", self->m_handle, e.what());
                }
            }
            // A detached thread (closed from its own callback) may drop the last reference
            // here; the port's destructor then runs on this thread, outside any handler.
        });
    }

    // Called once, from close_port or at process exit. From the port's own thread (a callback
    // closing its own port) the thread is detached instead of joined: it finishes the handler
    // it is in, delivers nothing more and ends.
    void Shutdown()
    {
        m_closed = true;
        m_work.reset();
        m_io.stop();
        if (m_thread.joinable()) {
            if (m_thread.get_id() == std::this_thread::get_id())
                m_thread.detach();
            else
                m_thread.join();
        }
        CloseIo();
    }

    void Send(Bytes data)
    {
        // Handlers capture the raw port: the port outlives its io_context, and close_port joins
        // the thread before the port (and with it every pending handler) is destroyed.
        asio::post(m_io, [this, d = std::move(data)]() mutable {
            if (m_alive)
                DoSend(std::move(d));
        });
    }

    // Hands received bytes to the callback in pieces of at most CMDCONTROL_MAX_CHUNK.
    void Deliver(const uint8_t* data, size_t n)
    {
        while (n > 0 && !m_closed) {
            const size_t piece = n < CMDCONTROL_MAX_CHUNK ? n : CMDCONTROL_MAX_CHUNK;
            if (m_cb) {
                try {
                    m_cb(data, static_cast<int>(piece), m_handle);
                } catch (...) {
                    // A throwing callback must not end the port's read loop.
                    std::fprintf(stderr, "cmdcontrol: port %d: callback threw\n", m_handle);
                }
            }
            data += piece;
            n -= piece;
        }
    }

    virtual int LocalPort() const { return 0; }

    int m_handle = 0;
    std::atomic<bool> m_alive{true};
    std::atomic<bool> m_closed{false};  // set by Shutdown: the callback is never called again

protected:
    virtual void CloseIo() = 0;
    virtual void DoSend(Bytes data) = 0;

    CmdRecvCallback m_cb;
    asio::io_context m_io;
    asio::executor_work_guard<asio::io_context::executor_type> m_work;
    std::thread m_thread;
};

// Serial ports and TCP sockets share the stream logic: one read loop, a queue of writes.
template <typename Stream>
class StreamPort : public Port {
public:
    explicit StreamPort(CmdRecvCallback cb) : Port(cb), m_stream(m_io) {}

    void StartRead()
    {
        m_stream.async_read_some(asio::buffer(m_buf),
                                 [this](const asio::error_code& ec, size_t n) {
                                     if (ec) {
                                         m_alive = false;
                                         return;
                                     }
                                     Deliver(m_buf, n);
                                     StartRead();
                                 });
    }

    Stream m_stream;

protected:
    void CloseIo() override
    {
        asio::error_code ec;
        if (m_stream.is_open())
            m_stream.close(ec);
        m_alive = false;
    }

    void DoSend(Bytes data) override
    {
        m_queue.push_back(std::move(data));
        if (m_queue.size() == 1)
            WriteNext();
    }

    void WriteNext()
    {
        if (m_queue.empty())
            return;
        asio::async_write(m_stream, asio::buffer(m_queue.front()),
                          [this](const asio::error_code& ec, size_t) {
                              if (ec) {
                                  m_alive = false;
                                  m_queue.clear();
                                  return;
                              }
                              m_queue.pop_front();
                              WriteNext();
                          });
    }

    uint8_t m_buf[CMDCONTROL_MAX_CHUNK];
    std::deque<Bytes> m_queue;
};

using SerialPort = StreamPort<asio::posix::stream_descriptor>;

class TcpPort : public StreamPort<asio::ip::tcp::socket> {
public:
    explicit TcpPort(CmdRecvCallback cb) : StreamPort(cb), m_connectTimer(m_io) {}

    // Connects within 3 s; runs on the port's thread, the result goes to the promise.
    void StartConnect(const asio::ip::tcp::endpoint& remote, std::promise<bool>* result)
    {
        m_stream.async_connect(remote, [this, result](const asio::error_code& ec) {
            m_connectTimer.cancel();
            if (m_connectSettled)
                return;
            m_connectSettled = true;
            if (!ec) {
                asio::error_code opt;
                m_stream.set_option(asio::ip::tcp::no_delay(true), opt);
            }
            result->set_value(!ec);
        });
        m_connectTimer.expires_after(std::chrono::seconds(3));
        m_connectTimer.async_wait([this, result](const asio::error_code& ec) {
            if (ec || m_connectSettled)
                return;
            m_connectSettled = true;
            asio::error_code ignored;
            m_stream.close(ignored);
            result->set_value(false);
        });
    }

    asio::steady_timer m_connectTimer;
    bool m_connectSettled = false;

    int LocalPort() const override
    {
        asio::error_code ec;
        auto ep = m_stream.local_endpoint(ec);
        return ec ? 0 : ep.port();
    }
};

class UdpPort : public Port {
public:
    explicit UdpPort(CmdRecvCallback cb) : Port(cb), m_socket(m_io) {}

    void StartRead()
    {
        m_socket.async_receive_from(asio::buffer(m_buf), m_sender,
                                    [this](const asio::error_code& ec, size_t n) {
                                        if (ec == asio::error::operation_aborted || !m_socket.is_open())
                                            return;
                                        if (!ec) {
                                            m_lastSender = m_sender;
                                            m_haveSender = true;
                                            Deliver(m_buf.data(), n);
                                        }
                                        // Other errors (ICMP port unreachable after a send) do
                                        // not end a UDP port.
                                        StartRead();
                                    });
    }

    int LocalPort() const override
    {
        asio::error_code ec;
        auto ep = m_socket.local_endpoint(ec);
        return ec ? 0 : ep.port();
    }

    asio::ip::udp::socket m_socket;
    asio::ip::udp::endpoint m_remote;
    bool m_haveRemote = false;

protected:
    void CloseIo() override
    {
        asio::error_code ec;
        if (m_socket.is_open())
            m_socket.close(ec);
        m_alive = false;
    }

    void DoSend(Bytes data) override
    {
        asio::ip::udp::endpoint to;
        if (m_haveRemote)
            to = m_remote;
        else if (m_haveSender)
            to = m_lastSender;
        else
            return;
        asio::error_code ec;
        m_socket.send_to(asio::buffer(data), to, 0, ec);
    }

    std::array<uint8_t, 65536> m_buf{};
    asio::ip::udp::endpoint m_sender;
    asio::ip::udp::endpoint m_lastSender;
    bool m_haveSender = false;
};

// Ports still open when the process exits are closed and joined here, so no port thread
// outlives the objects it uses.
struct PortTable : std::map<int, std::shared_ptr<Port>> {
    ~PortTable()
    {
        for (auto& entry : *this)
            entry.second->Shutdown();
    }
};

std::mutex g_portsMutex;
PortTable g_ports;
int g_nextHandle = 1;

int Register(const std::shared_ptr<Port>& port)
{
    std::lock_guard<std::mutex> lock(g_portsMutex);
    port->m_handle = g_nextHandle++;
    g_ports[port->m_handle] = port;
    return port->m_handle;
}

std::shared_ptr<Port> Find(int handle)
{
    std::lock_guard<std::mutex> lock(g_portsMutex);
    auto it = g_ports.find(handle);
    return it == g_ports.end() ? nullptr : it->second;
}

speed_t BaudConstant(int baud)
{
    switch (baud) {
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    case 460800: return B460800;
    default: return 0;
    }
}

// Opens and configures a serial device; returns the descriptor or -1.
int OpenSerial(const std::string& path, speed_t speed)
{
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (::ioctl(fd, TIOCEXCL) != 0) {
        ::close(fd);
        return -1;
    }
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) {
        ::close(fd);
        return -1;
    }
    ::cfmakeraw(&tio);
    tio.c_cflag &= ~(CSTOPB | PARENB | CSIZE | CRTSCTS);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    tio.c_iflag &= ~(IXON | IXOFF | IXANY);
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    ::cfsetispeed(&tio, speed);
    ::cfsetospeed(&tio, speed);
    if (::tcsetattr(fd, TCSANOW, &tio) != 0) {
        ::close(fd);
        return -1;
    }
    ::tcflush(fd, TCIOFLUSH);
    return fd;
}

bool ParseAddress(const char* text, asio::ip::address_v4* out)
{
    asio::error_code ec;
    *out = asio::ip::make_address_v4(text, ec);
    return !ec;
}

// A bare port name ("ttyUSB0") lives under /dev/; an absolute path is used as given.
std::string SerialPath(const char* portName)
{
    const std::string name = portName;
    return name[0] == '/' ? name : "/dev/" + name;
}

} // namespace

int cmdcontrol_serial_port_exists(const char* portName)
{
    if (!portName || !*portName)
        return 0;
    struct stat st;
    return ::stat(SerialPath(portName).c_str(), &st) == 0 && S_ISCHR(st.st_mode) ? 1 : 0;
}

int initComPort(const char* portName, int baudRate, CmdRecvCallback callback)
{
    if (!portName || !*portName)
        return -1;
    const speed_t speed = BaudConstant(baudRate);
    if (speed == 0)
        return -1;
    const std::string path = SerialPath(portName);
    const int fd = OpenSerial(path, speed);
    if (fd < 0)
        return -1;
    auto port = std::make_shared<SerialPort>(callback);
    asio::error_code ec;
    port->m_stream.assign(fd, ec);
    if (ec) {
        ::close(fd);
        return -1;
    }
    const int handle = Register(port);
    port->StartRead();
    port->StartThread();
    return handle;
}

int initUdpPort(const char* remoteIp, int remotePort, const char* localIp, int localPort,
                CmdRecvCallback callback)
{
    if (localPort < 0 || localPort > 65535 || remotePort < 0 || remotePort > 65535)
        return -1;
    auto port = std::make_shared<UdpPort>(callback);
    asio::ip::address_v4 local = asio::ip::address_v4::any();
    if (localIp && *localIp && !ParseAddress(localIp, &local))
        return -1;
    if (remoteIp && *remoteIp && remotePort != 0) {
        asio::ip::address_v4 remote;
        if (!ParseAddress(remoteIp, &remote))
            return -1;
        port->m_remote = asio::ip::udp::endpoint(remote, static_cast<unsigned short>(remotePort));
        port->m_haveRemote = true;
    }
    asio::error_code ec;
    port->m_socket.open(asio::ip::udp::v4(), ec);
    if (!ec)
        port->m_socket.bind(asio::ip::udp::endpoint(local, static_cast<unsigned short>(localPort)), ec);
    if (ec)
        return -1;
    // A large receive buffer rides out bursts (video datagrams, many small frames); the kernel
    // caps it at its own maximum.
    asio::error_code ignored;
    port->m_socket.set_option(asio::socket_base::receive_buffer_size(4 << 20), ignored);
    const int handle = Register(port);
    port->StartRead();
    port->StartThread();
    return handle;
}

int initTcpPort(const char* ip, int portNumber, CmdRecvCallback callback)
{
    asio::ip::address_v4 address;
    if (!ip || !ParseAddress(ip, &address) || portNumber <= 0 || portNumber > 65535)
        return 0;
    auto port = std::make_shared<TcpPort>(callback);
    std::promise<bool> result;
    std::future<bool> done = result.get_future();
    const asio::ip::tcp::endpoint remote(address, static_cast<unsigned short>(portNumber));
    port->StartConnect(remote, &result);
    port->StartThread();
    if (!done.get()) {
        port->Shutdown();
        return 0;
    }
    const int handle = Register(port);
    TcpPort* raw = port.get();
    asio::post(raw->m_stream.get_executor(), [raw] { raw->StartRead(); });
    return handle;
}

int send_cmd(const uint8_t* data, int len, int handle)
{
    if (!data || len <= 0)
        return -1;
    auto port = Find(handle);
    if (!port || !port->m_alive)
        return -1;
    port->Send(Bytes(data, data + len));
    return len;
}

int close_port(int handle)
{
    std::shared_ptr<Port> port;
    {
        std::lock_guard<std::mutex> lock(g_portsMutex);
        auto it = g_ports.find(handle);
        if (it == g_ports.end())
            return -1;
        port = it->second;
        g_ports.erase(it);
    }
    port->Shutdown();
    return 0;
}

int cmdcontrol_port_alive(int handle)
{
    auto port = Find(handle);
    return port && port->m_alive ? 1 : 0;
}

int cmdcontrol_local_port(int handle)
{
    auto port = Find(handle);
    return port ? port->LocalPort() : 0;
}

int cmdcontrol_port_objects()
{
    return g_portObjects.load();
}
