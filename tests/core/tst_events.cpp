// Events from library threads to the main window: delivery, order, and no lost blocks.
#include "QMyEvent.h"
#include "app_hooks.h"

#include <QCoreApplication>
#include <QtTest>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// Sets the target of PostMainWindowEvent for one test and clears it on destruction, so a test that
// fails part-way (QCOMPARE returns early) still leaves g_main_window null, which the later tests
// check before they post.
struct MainWindowScope {
    explicit MainWindowScope(QObject* w) { Set_Main_Window(w); }
    ~MainWindowScope() { Set_Main_Window(nullptr); }
};


// Stands in for the main window: consumes every posted event (the event frees its block).
class Receiver : public QObject {
public:
    // Type of every user event in arrival order, the replay start and end events included.
    std::vector<int> types;
    std::vector<quint32> sequence; // first four bytes of each block
    std::vector<int> lengths;
    // Count of the replay start and end events, which carry no block.
    int plain = 0;

    bool event(QEvent* e) override
    {
        // Only events in the user range are recorded; any other event goes on to QObject so Qt's
        // own handling still runs.
        if (e->type() >= QEvent::User) {
            types.push_back(e->type());
            // Replay start and end are counted without the cast to QMyEvent, so no block is read
            // from them.
            if (e->type() == EVT_REPLAY_START || e->type() == EVT_REPLAY_END) {
                ++plain;
                return true;
            }
            auto* my = static_cast<QMyEvent*>(e);
            quint32 seq = 0;
            // A null block is recorded as sequence 0 instead of being read.
            if (my->m_data) std::memcpy(&seq, my->m_data, sizeof seq);
            sequence.push_back(seq);
            lengths.push_back(my->m_len);
            return true;
        }
        return QObject::event(e);
    }
};

// Callers must ask for at least four bytes, since the sequence number is copied over the start of
// the 0xA5 filling; every call here passes 30 bytes or more.
void* makeBlock(quint32 seq, size_t size)
{
    void* block = AllocEventBlock(size);
    std::memset(block, 0xA5, size);
    std::memcpy(block, &seq, sizeof seq);
    return block;
}

} // namespace

class TestEvents : public QObject {
    Q_OBJECT
private slots:
    void eventNumbers()
    {
        QCOMPARE(int(EVT_CMD_BTN_PRESS), 1000);
        QCOMPARE(int(EVT_CMD_BTN_RELEASE), 1001);
        QCOMPARE(int(EVT_REPLAY_START), 1002);
        QCOMPARE(int(EVT_REPLAY_END), 1003);
        QCOMPARE(int(EVT_POD_TELEMETRY), 1004);
        QCOMPARE(int(EVT_PAYLOAD_FRAME), 1007);
        QCOMPARE(int(EVT_INS_RECORD), 1008);
        QCOMPARE(int(EVT_VIDEO_FRAME), 1009);
        QCOMPARE(int(EVT_CARRIER_NAV_RECORD), 1010);
        QCOMPARE(int(EVT_SEI_RECORD), 1011);
        QObject sender;
        QMyEvent e(EVT_PAYLOAD_FRAME, &sender, nullptr, 7);
        QCOMPARE(int(e.type()), 1007);
        QCOMPARE(e.m_sender, &sender);
        QCOMPARE(e.m_len, 7);
    }

    // The event owns its block: freed once, by the event, unless a handler took it.
    void eventOwnsItsBlock()
    {
        // Static so that the capture-less lambda below can reach the counter.
        static std::atomic<int> freed{0};
        const EventBlockFree countFree = [](void* b) {
            FreeEventBlock(b);
            freed.fetch_add(1);
        };
        freed = 0;
        QCOMPARE(g_main_window.load(), nullptr);
        // With no main window the post is refused and the event frees its block at once, which
        // moves the count to 1.
        QVERIFY(!PostMainWindowEvent(new QMyEvent(EVT_VIDEO_FRAME, nullptr, AllocEventBlock(8), 0, countFree)));
        QCOMPARE(freed.load(), 1);
        // Queued for an object that goes before delivery: Qt discards the event, which frees it.
        auto* gone = new QObject;
        QCoreApplication::postEvent(gone, new QMyEvent(EVT_INS_RECORD, nullptr, AllocEventBlock(53), 0, countFree));
        delete gone;
        QCOMPARE(freed.load(), 2);
        {
            QMyEvent e(EVT_INS_RECORD, nullptr, AllocEventBlock(53), 0, countFree);
            // takeData hands the block to the caller and nulls m_data, so the event's destructor
            // frees nothing and the count stays at 2.
            void* mine = e.takeData();
            QVERIFY(mine);
            QCOMPARE(e.m_data, nullptr);
            FreeEventBlock(mine);
        }
        QCOMPARE(freed.load(), 2);
    }

    void threadPostsToLiveWindowInOrder()
    {
        Receiver window;
        MainWindowScope scope(&window);
        // Every third post (i % 3 == 0) is a payload frame whose length is 2 + i % 50, with four
        // bytes more of block; for example i = 3 gives length 5 in a 9-byte block. The other posts
        // are telemetry of length 0 in a 60-byte block.
        const int n = 3000;
        std::atomic<int> accepted{0};
        std::thread poster([&] {
            for (int i = 0; i < n; ++i) {
                const int type = (i % 3 == 0) ? EVT_PAYLOAD_FRAME : EVT_POD_TELEMETRY;
                const int len = type == EVT_PAYLOAD_FRAME ? 2 + i % 50 : 0;
                if (PostMainWindowEvent(type, makeBlock(quint32(i), type == EVT_PAYLOAD_FRAME ? size_t(len) + 4 : 60), len))
                    ++accepted;
                // Replay start goes out mid-stream (i = 1500) and replay end after the last post,
                // so exactly two plain events arrive and the end is the last type seen.
                if (i == n / 2) Replay_Start_Callback();
            }
            Replay_End_Callback();
        });
        poster.join();
        QCOMPARE(accepted.load(), n);
        QTRY_COMPARE(int(window.sequence.size()), n);
        for (int i = 0; i < n; ++i) {
            QCOMPARE(window.sequence[size_t(i)], quint32(i));
            QCOMPARE(window.lengths[size_t(i)], i % 3 == 0 ? 2 + i % 50 : 0);
        }
        QCOMPARE(window.plain, 2);
        QCOMPARE(window.types.back(), int(EVT_REPLAY_END));
    }

    void noWindowFreesBlocks()
    {
        Receiver bystander;
        QCOMPARE(g_main_window.load(), nullptr);
        std::atomic<int> refused{0};
        std::thread poster([&] {
            for (int i = 0; i < 500; ++i)
                if (!PostMainWindowEvent(EVT_INS_RECORD, makeBlock(quint32(i), 53), 0)) ++refused;
            Replay_Start_Callback();
        });
        poster.join();
        QCOMPARE(refused.load(), 500);
        // Runs the event loop once to show that no refused event reached any object.
        QCoreApplication::processEvents();
        QVERIFY(bystander.types.empty());
        // Leaks of the refused blocks would fail this test under LeakSanitizer.
    }

    void clearingDeliversQueuedEventsAndStopsPosting()
    {
        Receiver window;
        MainWindowScope scope(&window);
        const int n = 20000;
        std::atomic<int> accepted{0}, refused{0};
        std::atomic<bool> go{false};
        std::thread poster([&] {
            while (!go) std::this_thread::yield();
            for (int i = 0; i < n; ++i) {
                if (PostMainWindowEvent(EVT_CARRIER_NAV_RECORD, makeBlock(quint32(i), 30), 0))
                    ++accepted;
                else
                    ++refused;
            }
        });
        go = true;
        while (accepted.load() < 100) std::this_thread::yield();
        // Cleared while the thread still posts: queued events reach the window (which frees
        // their blocks), later posts are refused, none is lost.
        Set_Main_Window(nullptr);
        // Nothing runs the event loop between the clear and this read, so the later equality with
        // atClear requires that clearing delivers every queued event before it returns.
        const size_t atClear = window.sequence.size();
        poster.join();
        QCoreApplication::processEvents();
        QCOMPARE(accepted.load() + refused.load(), n);
        QCOMPARE(int(window.sequence.size()), accepted.load());
        QCOMPARE(window.sequence.size(), atClear);
        // The delivered sequence runs 0, 1, 2 … with no gap, so the accepted posts form an
        // unbroken prefix and no post after the first refusal got through.
        for (size_t i = 0; i < window.sequence.size(); ++i) QCOMPARE(window.sequence[i], quint32(i));
    }
};

QTEST_GUILESS_MAIN(TestEvents)
#include "tst_events.moc"
