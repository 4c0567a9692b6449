// The traffic list model: the views learn of new frames in batches, and rows that fall out
// of the ring leave the list.

#include "display/traffic_window.h"
#include "link/comport.h"

#include <vector>
#include <gtest/gtest.h>

namespace {

void Feed(TTrafficModel& m, int from, int count)
{
    for (int i = from; i < from + count; ++i) {
        TTrafficFrame f;
        f.dir = TTrafficDir::Tx;
        f.monoUs = i;
        f.length = 2;
        f.bytes[0] = 1;
        f.bytes[1] = 3;
        m.Frame(f);
    }
}

TEST(TrafficModel, AppendsInBatchesAndDropsWhatLeftTheRing)
{
    TTrafficModel m(10);
    // (first, last) of each batch the views were told of.
    std::vector<std::pair<int, int>> inserted, removed;
    QObject::connect(&m, &QAbstractItemModel::rowsInserted,
                     [&](const QModelIndex&, int a, int b) { inserted.emplace_back(a, b); });
    QObject::connect(&m, &QAbstractItemModel::rowsRemoved,
                     [&](const QModelIndex&, int a, int b) { removed.emplace_back(a, b); });

    Feed(m, 0, 4);
    EXPECT_EQ(m.rowCount(), 0) << "nothing reaches the views before the batch";
    m.Flush();
    EXPECT_EQ(m.rowCount(), 4);
    ASSERT_EQ(inserted.size(), 1u);
    EXPECT_EQ(inserted[0], std::make_pair(0, 3));

    // 8 more overflow the ring of 10: the 2 oldest go in one batch, 8 come in one.
    Feed(m, 4, 8);
    m.Flush();
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(removed[0], std::make_pair(0, 1));
    ASSERT_EQ(inserted.size(), 2u);
    EXPECT_EQ(inserted[1], std::make_pair(2, 9));
    EXPECT_EQ(m.rowCount(), 10);
    EXPECT_EQ(m.FrameAt(0).monoUs, 2);
    EXPECT_EQ(m.FrameAt(9).monoUs, 11);

    // More than a whole ring between two batches: everything shown is replaced.
    Feed(m, 12, 25);
    m.Flush();
    EXPECT_EQ(m.rowCount(), 10);
    EXPECT_EQ(m.FrameAt(0).monoUs, 27);
    EXPECT_EQ(m.FrameAt(9).monoUs, 36);
    EXPECT_EQ(m.data(m.index(9, TTrafficModel::ColBytes), Qt::DisplayRole).toString(), "01 03");

    m.SetPaused(true);
    Feed(m, 37, 3);
    m.Flush();
    EXPECT_EQ(m.FrameAt(9).monoUs, 36);
    m.SetPaused(false);
    m.Clear();
    EXPECT_EQ(m.rowCount(), 0);
    Feed(m, 40, 1);
    m.Flush();
    EXPECT_EQ(m.rowCount(), 1);
    EXPECT_EQ(m.FrameAt(0).monoUs, 40);
}

}  // namespace

// The main window made its port before the diagnostics, so Qt deletes the port first: the
// health counters and an open traffic window must not reach back into it on their way out
// (shown by valgrind or a sanitizer as a read of freed memory).
TEST(TrafficWindow, GoesQuietlyAfterTheWindowsPort)
{
    auto* window = new QWidget;
    auto* port = new TCOMPort(window);
    auto* diag = new TLineDiagnostics(*port, [] { return 2; }, [] { return true; }, window);
    diag->ShowTrafficWindow();
    ASSERT_NE(diag->TrafficWindow(), nullptr);
    EXPECT_TRUE(diag->TrafficWindow()->isVisible());
    EXPECT_TRUE(port->Traffic.Active());
    // Closing the window alone lets go of the line; the counters stay.
    diag->TrafficWindow()->close();
    EXPECT_TRUE(port->Traffic.Active());
    diag->ShowTrafficWindow();
    delete window;
}
