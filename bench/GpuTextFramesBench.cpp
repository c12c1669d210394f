// A text-heavy GPU frame: a 480x320 stage of 48 text fields (six columns of eight) in
// the device's face (no embedded fonts), 18 pixels high, each showing one of ten short
// score texts, drawn through the drawing context on Mesa's llvmpipe and waited for with
// glFinish (wall time, the driver's work included):
// - ChangingTextFrameOnMesa: every frame each field shows the next text of the table,
//   so every field is painted again (the table's texts come back every ten frames);
// - UnchangedTextFrameOnMesa: the frame drawn again with nothing changed, every field
//   from what it kept;
// - ChangingTextSoftwareFrame: the rasterizer drawing the changing frame into a memory
//   canvas, the peer of the ratio lines.
// Check, before timing: over twelve changing frames each GPU frame matches the software
// frame within 2 a channel, over 5,000 pixels of each inked.
//
// Mesa's threads are fixed at one (LP_NUM_THREADS=1 unless set); run under `taskset`
// for a one-core figure.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/RatioReporter.h"
#include "display/node/SObject.h"
#include "tests/display/WriterPlacement.h"
#include "tests/gpu/GpuFrameMovies.h"
#include "text/classic/RichEdit.h"
#include "tools/swf/FreeTypeFont.h"

namespace {

namespace sw = swfwriter;

constexpr int32_t kColumns = 6, kRows = 8;
constexpr const char* kTexts[] = {"1204", "388", "Par 3", "Hole 7", "+2", "-1", "4210", "Best 56", "17", "E"};
constexpr size_t kTextCount = sizeof(kTexts) / sizeof(kTexts[0]);

sw::MovieDescription textFieldsMovie() {
    sw::MovieDescription movie;
    movie.version = 10;
    movie.frameSize = sw::Rect{0, 480 * 20, 0, 320 * 20};
    const sw::Font font = sw::fontFromFile(sw::defaultFontFile(), 1, 3, u"0123456789");
    sw::Frame frame{std::nullopt, {sw::BackgroundColor{sw::Rgba{255, 255, 255, 255}}, font}};
    const sw::Rgba colours[] = {{200, 0, 0, 255}, {0, 0, 180, 255}, {0, 110, 0, 255}};
    for (int32_t i = 0; i < kColumns * kRows; ++i) {
        sw::EditText field;
        field.id = uint16_t(2 + i);
        field.bounds = {0, 78 * 20, 0, 38 * 20};
        field.font = {{1, 360}};
        field.color = colours[i % 3];
        field.layout = sw::EditText::Layout{0, 0, 0, 0, 0};
        field.initialText = kTexts[size_t(i) % kTextCount];
        frame.tags.push_back(field);
        frame.tags.push_back(rendertest::placement(field.id, uint16_t(1 + i), (i % kColumns) * 80 * 20,
                                                   (i / kColumns) * 40 * 20));
    }
    movie.frames.push_back(frame);
    return movie;
}

std::unique_ptr<gputest::GpuTextProcess> s_process;
std::unique_ptr<gputest::GpuTreeMovies> s_movies;
size_t s_frame = 0;

// Every field of the played movie shows its next text.
void changeTexts(gputest::GpuTreePlayedMovie& played, size_t frame) {
    coreplayer::SObject* root = played.displayList().getRoot()->firstChild;
    for (int32_t i = 0; i < kColumns * kRows; ++i) {
        coreplayer::SObject* field = root->childAtDepth(1 + i);
        field->richEdit()->setText(kTexts[(frame + size_t(i)) % kTextCount], false);
        field->setDirty(coreplayer::SObject::kDirty);
    }
    played.displayList().invalidateAll();
}

void mesaFrame() {
    static const auto finish = gputest::mesaEntry<PFNGLFINISHPROC>("glFinish");
    s_movies->gpu.displayList().render();
    finish();
}

void ChangingTextFrameOnMesa(benchmark::State& state) {
    for (auto _ : state) {
        changeTexts(s_movies->gpu, ++s_frame);
        mesaFrame();
    }
}

void UnchangedTextFrameOnMesa(benchmark::State& state) {
    mesaFrame();
    for (auto _ : state) {
        s_movies->gpu.displayList().invalidateAll();
        mesaFrame();
    }
}

void ChangingTextSoftwareFrame(benchmark::State& state) {
    for (auto _ : state) {
        changeTexts(s_movies->software, ++s_frame);
        s_movies->software.displayList().render();
    }
}

BENCHMARK(ChangingTextFrameOnMesa)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(UnchangedTextFrameOnMesa)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ChangingTextSoftwareFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

bool framesChecked() {
    int worst = 0;
    size_t inked = SIZE_MAX;
    for (size_t frame = 0; frame < 12; ++frame) {
        changeTexts(s_movies->software, frame);
        changeTexts(s_movies->gpu, frame);
        const std::vector<uint32_t> want = s_movies->softwareFrame();
        const std::vector<uint32_t> got = s_movies->gpuFrame();
        worst = std::max(worst, gputest::worstChannelDifference(want, got));
        inked = std::min(inked, size_t(std::count_if(got.begin(), got.end(),
                                                     [](uint32_t pixel) { return pixel != 0xFFFFFF; })));
    }
    std::printf(
        "checks: 12 changing frames against the software frame: worst channel difference %d, at least "
        "%zu pixels inked\n",
        worst, inked);
    return worst <= 2 && inked > 5000;
}

}  // namespace

int main(int argc, char** argv) {
    setenv("LP_NUM_THREADS", "1", 0);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    int status = 0;
    s_process = std::make_unique<gputest::GpuTextProcess>();
    s_movies = std::make_unique<gputest::GpuTreeMovies>(textFieldsMovie(), &s_process->globals);
    if (!s_movies->ready) {
        std::printf("no Mesa GLES context: nothing measured\n");
    } else if (!framesChecked()) {
        std::printf("check failed\n");
        status = 1;
    } else {
        bench::RatioReporter reporter;
        reporter.addPair("changing text, GPU frame on Mesa over the software frame",
                         "ChangingTextFrameOnMesa/real_time", "ChangingTextSoftwareFrame/real_time");
        reporter.addPair("unchanged text, GPU frame on Mesa over the changing software frame",
                         "UnchangedTextFrameOnMesa/real_time", "ChangingTextSoftwareFrame/real_time");
        benchmark::RunSpecifiedBenchmarks(&reporter);
    }
    s_movies.reset();
    s_process.reset();
    benchmark::Shutdown();
    return status;
}
