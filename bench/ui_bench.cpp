// Costs of the framework layer's hot paths: command updates on idle, list filling, print layout.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cstdlib>
#include <string>

#include "ui/Commands.h"
#include "ui/ListView.h"
#include "ui/PrintDC.h"

namespace {

// Creates the one QApplication on first use and returns it afterwards. argc and argv are static
// because Qt keeps referring to them for the life of the application.
QApplication& app() {
    static int argc = 1;
    static char name[] = "bench_ui";
    static char* argv[] = {name, nullptr};
    // Must come before the application is constructed, when Qt picks its platform. The final 0
    // leaves a value already in the environment alone.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QApplication a(argc, argv);
    return a;
}

// A toolbar's worth of update queries along a five-target route.
void BM_CommandUpdateRoute(benchmark::State& state) {
    fw::CommandTarget view, doc, frame, mainFrame, application;
    for (int id = 32000; id < 32200; ++id) {
        mainFrame.onCommand(id, [] {});
        // Of the 17 ids queried below, six have an update handler here (32001, 32004 and so on to
        // 32016); the other eleven have only a command handler.
        if (id % 3 == 0) mainFrame.onUpdate(id, [](fw::CommandUi& ui) { ui.enable(true); });
    }
    // This range lies outside the queried ids, so its handler disables none of them.
    view.onUpdateRange(32100, 32150, [](fw::CommandUi& ui) { ui.enable(false); });
    const fw::CommandRoute route({&view, &doc, &frame, &mainFrame, &application});
    for (auto _ : state) {
        int enabled = 0;
        for (int id = 32000; id < 32017; ++id) enabled += route.query(id).enabled() ? 1 : 0;
        benchmark::DoNotOptimize(enabled);
    }
}
BENCHMARK(BM_CommandUpdateRoute);

void BM_ListViewFill(benchmark::State& state) {
    app();
    for (auto _ : state) {
        // A new list on each pass, so its construction and destruction count along with the
        // filling.
        fw::ListView list;
        list.insertColumn(0, "Unit", 100);
        list.insertColumn(1, "Value", 100);
        for (int i = 0; i < state.range(0); ++i) {
            const int row = list.insertItem(i, "unit " + std::to_string(i), static_cast<std::uintptr_t>(i));
            list.setItemText(row, 1, std::to_string(i * 7));
        }
        benchmark::DoNotOptimize(list.itemCount());
    }
}
BENCHMARK(BM_ListViewFill)->Arg(100)->Arg(1000);

void BM_PrintLayoutWordBreak(benchmark::State& state) {
    app();
    QImage img(100, 100, QImage::Format_RGB32);
    // Declared after the image so that it is destroyed first; a QPainter must not outlive its
    // paint device.
    QPainter painter(&img);
    fw::PrintDC dc(painter, 600, 600, true);
    dc.setMapMode(fw::MapMode::LoEnglish);
    dc.setFont(14);
    std::string text;
    // Gives 270 characters: ten words of 6 and thirty of 7, each with its trailing space.
    for (int i = 0; i < 40; ++i) text += "word" + std::to_string(i) + " ";
    for (auto _ : state) benchmark::DoNotOptimize(dc.layout(text, 600, fw::kDtWordBreak, 0).size());
}
BENCHMARK(BM_PrintLayoutWordBreak);

}  // namespace
