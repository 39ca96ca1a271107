// The audio output as a headless run drives it: the PCM stream's queue and volume, the
// music source, the mix's clamp, and a WAV file whose header is right after every blank.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "host/audio.h"
#include "host/program_files.h"
#include "host/regular_file.h"
#include "host/video.h"
#include "platform/pcm.h"
#include "tests/storage/test_support.h"
#include "tests/support/wav_read.h"

namespace {

struct block {
    std::vector<int16_t> left, right;
};

block ramp(int frames, int start) {
    block b;
    for (int i = 0; i < frames; i++) {
        b.left.push_back(int16_t(start + i));
        b.right.push_back(int16_t(-start - 2 * i));
    }
    return b;
}

int enqueue(const block& b) {
    return pcm_enqueue(b.left.data(), b.right.data(), int(b.left.size()), 0);
}

struct music {
    int16_t value = 0;
    int calls = 0;
    int frames = 0;
};

void music_fill(int16_t* out, int frames, void* arg) {
    music* m = static_cast<music*>(arg);
    m->calls++;
    m->frames += frames;
    for (int i = 0; i < 2 * frames; i++) out[i] = m->value;
}

class Audio : public ::testing::Test {
protected:
    void SetUp() override {
        video_request_mode(VIDEO_MODE_HEADLESS);
        ASSERT_TRUE(dir.ok());
        ASSERT_EQ(audio_wav_open(wav.c_str()), 0);
    }
    void TearDown() override {
        pcm_quit();
        audio_set_music_source(nullptr, nullptr);
        audio_wav_close();
    }
    wav_file read() { return wav_load(wav); }

    test_support::temp_folder dir{"audio"};
    std::string wav = dir / "out.wav";
};

TEST_F(Audio, StreamedSamplesReachTheFileAtEachBlank) {
    ASSERT_EQ(pcm_init(1), 0);
    pcm_setvolume(PCM_VOLUME_MAX);
    wav_file w = read();
    ASSERT_TRUE(w.header_ok) << w.problem;
    EXPECT_EQ(w.left.size(), 0u);

    block a = ramp(800, 100), b = ramp(800, -5000);
    EXPECT_EQ(enqueue(a), 800);
    audio_vblank(60);
    w = read();
    ASSERT_TRUE(w.header_ok) << w.problem;   // valid while still being written
    EXPECT_EQ(w.left, a.left);
    EXPECT_EQ(w.right, a.right);

    EXPECT_EQ(enqueue(b), 800);
    audio_vblank(60);
    audio_vblank(60);   // a blank with nothing queued adds nothing
    w = read();
    ASSERT_TRUE(w.header_ok) << w.problem;
    ASSERT_EQ(w.left.size(), 1600u);
    EXPECT_TRUE(std::equal(b.left.begin(), b.left.end(), w.left.begin() + 800));
    EXPECT_EQ(audio_wav_frames(), 1600u);
}

TEST_F(Audio, VolumeScalesTheStream) {
    struct {
        const char* name;
        int volume;
        int16_t in, out;
    } cases[] = {
        {"full", PCM_VOLUME_MAX, -32768, -32768},
        {"half", 0x2000, 20000, int16_t(20000 * 0x2000 / 0x3FFF)},
        {"silent", 0, 12345, 0},
        {"only 14 bits count", 0x7FFF, 1000, 1000},
    };
    ASSERT_EQ(pcm_init(1), 0);
    size_t at = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pcm_setvolume(c.volume);
        block b{std::vector<int16_t>(10, c.in), std::vector<int16_t>(10, c.in)};
        enqueue(b);
        audio_vblank(60);
        wav_file w = read();
        ASSERT_EQ(w.left.size(), at + 10);
        EXPECT_EQ(w.left[at], c.out);
        EXPECT_EQ(w.right[at + 9], c.out);
        at += 10;
    }
}

TEST_F(Audio, NothingFlowsBeforeInitOrAfterQuit) {
    block a = ramp(800, 1);
    EXPECT_EQ(enqueue(a), 0);
    audio_vblank(60);
    EXPECT_EQ(read().left.size(), 0u);
    pcm_init(1);
    EXPECT_EQ(enqueue(a), 800);
    // What was queued when the stream stops still reaches the file.
    pcm_quit();
    EXPECT_EQ(read().left.size(), 800u);
    EXPECT_EQ(enqueue(a), 0);
    audio_vblank(60);
    EXPECT_EQ(read().left.size(), 800u);
}

TEST_F(Audio, QueueIsBoundedAndDropsWholeBlocks) {
    pcm_init(1);
    block a = ramp(800, 7);
    int accepted = 0;
    for (int i = 0; i < 8; i++) accepted += enqueue(a) > 0;
    // About 85 ms at most: five NTSC frames fit, later ones are dropped.
    EXPECT_EQ(accepted, 5);
    audio_vblank(60);
    wav_file w = read();
    ASSERT_EQ(w.left.size(), 4000u);
    for (int k = 0; k < 5; k++) EXPECT_EQ(w.left[size_t(k) * 800 + 799], a.left[799]);
    EXPECT_EQ(enqueue(a), 800);   // room again
}

TEST_F(Audio, PauseDropsWhatIsQueued) {
    pcm_init(1);
    block a = ramp(800, 3);
    enqueue(a);
    pcm_pause();
    EXPECT_EQ(enqueue(a), 0);
    audio_vblank(60);
    EXPECT_EQ(read().left.size(), 0u);
    pcm_play();
    EXPECT_EQ(enqueue(a), 800);
    audio_vblank(60);
    EXPECT_EQ(read().left, a.left);
}

TEST_F(Audio, MusicIsMixedAndClamped) {
    music m;
    m.value = 10000;
    audio_set_music_source(music_fill, &m);
    // Music alone: one blank's worth at the TV rate.
    audio_vblank(60);
    audio_vblank(50);
    wav_file w = read();
    ASSERT_EQ(w.left.size(), 800u + 960u);
    EXPECT_EQ(w.left[0], 10000);
    EXPECT_EQ(w.right[1759], 10000);

    // With the stream: the stream's frames, the music added, the sum clamped.
    pcm_init(1);
    block b{std::vector<int16_t>(800, 30000), std::vector<int16_t>(800, -5000)};
    enqueue(b);
    audio_vblank(60);
    w = read();
    ASSERT_EQ(w.left.size(), 2560u);
    EXPECT_EQ(w.left[1760], 32767);
    EXPECT_EQ(w.right[1760], 5000);
    m.value = -20000;
    block c{std::vector<int16_t>(800, -30000), std::vector<int16_t>(800, 0)};
    enqueue(c);
    audio_vblank(60);
    w = read();
    EXPECT_EQ(w.left[2560], -32768);
    EXPECT_EQ(w.right[2560], -20000);

    // Removed, it is never called again.
    audio_set_music_source(nullptr, nullptr);
    int calls = m.calls;
    enqueue(c);
    audio_vblank(60);
    EXPECT_EQ(m.calls, calls);
    EXPECT_EQ(read().right[3360], 0);
}

TEST(AudioFile, RefusedPathsAndClosing) {
    test_support::temp_folder dir{"audio-paths"};
    ASSERT_TRUE(dir.ok());
    EXPECT_LT(audio_wav_open(dir.path.c_str()), 0);
    EXPECT_LT(audio_wav_open((dir / "missing/out.wav").c_str()), 0);
    EXPECT_LT(audio_wav_open(""), 0);
    EXPECT_LT(audio_wav_close(), 0);   // none open
    ASSERT_EQ(audio_wav_open((dir / "a.wav").c_str()), 0);
    EXPECT_EQ(audio_wav_close(), 0);
    wav_file w = wav_load(dir / "a.wav");
    EXPECT_TRUE(w.header_ok) << w.problem;
    EXPECT_EQ(w.left.size(), 0u);
}

// The names in a folder, but for "." and "..".
std::vector<std::string> names_in(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// What a path may be for a WAV file, checked before a run starts: the check makes,
// opens and changes nothing, whatever the answer.
TEST(AudioFile, CheckTellsWhetherAPathCanTakeTheFileAndTouchesNothing) {
    test_support::temp_folder dir{"audio-check"};
    ASSERT_TRUE(dir.ok());
    ASSERT_TRUE(test_support::write_text(dir / "old.wav", "an earlier recording"));
    ASSERT_EQ(symlink("old.wav", (dir / "link.wav").c_str()), 0);
    ASSERT_EQ(symlink("nowhere/x.wav", (dir / "dangling.wav").c_str()), 0);
    ASSERT_EQ(mkfifo((dir / "pipe.wav").c_str(), 0666), 0);
    ASSERT_EQ(mkdir((dir / "folder").c_str(), 0777), 0);
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    int pipe_end = ends[1];
    struct {
        const char* name;
        std::string path;
        int rc;
    } cases[] = {
        {"a new name", dir / "new.wav", 0},
        {"a file that is there", dir / "old.wav", 0},
        {"a link to a file", dir / "link.wav", 0},
        {"a link to nothing", dir / "dangling.wav", -ENOENT},
        {"a folder", dir / "folder", -EISDIR},
        {"a named pipe", dir / "pipe.wav", PLAT_ERR_NOT_REGULAR},
        {"a device", "/dev/null", PLAT_ERR_NOT_REGULAR},
        {"one end of a pipe", "/dev/fd/" + std::to_string(pipe_end), PLAT_ERR_NOT_REGULAR},
        {"in a missing folder", dir / "missing/a.wav", -ENOENT},
        {"under a file", dir / "old.wav/a.wav", -ENOTDIR},
        {"no name", "", -ENOENT},
    };
    std::vector<std::string> before = names_in(dir.path);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(plat_output_check(c.path.c_str()), c.rc);
    }
    EXPECT_EQ(names_in(dir.path), before);
    char byte;
    ASSERT_EQ(fcntl(ends[0], F_SETFL, O_NONBLOCK), 0);
    EXPECT_LT(read(ends[0], &byte, 1), 1) << "nothing went into the pipe";
    close(ends[0]);
    close(ends[1]);
    std::vector<uint8_t> old = test_support::read_file(dir / "old.wav");
    EXPECT_EQ(std::string(old.begin(), old.end()), "an earlier recording");
}

// A file that is there is written as the user has it: a link leads to the file that
// takes the sound and stays a link, and the file keeps who may read and write it.
TEST(AudioFile, AReplacedFileKeepsItsLinkAndItsMode) {
    test_support::temp_folder dir{"audio-replace"};
    ASSERT_TRUE(dir.ok());
    ASSERT_TRUE(test_support::write_text(dir / "old.wav", "an earlier recording"));
    ASSERT_EQ(chmod((dir / "old.wav").c_str(), 0640), 0);
    ASSERT_EQ(symlink("old.wav", (dir / "link.wav").c_str()), 0);
    ASSERT_EQ(audio_wav_open((dir / "link.wav").c_str()), 0);
    EXPECT_EQ(audio_wav_close(), 0);
    struct stat st;
    ASSERT_EQ(lstat((dir / "link.wav").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(lstat((dir / "old.wav").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    wav_file w = wav_load(dir / "old.wav");
    EXPECT_TRUE(w.header_ok) << w.problem;
    EXPECT_EQ(names_in(dir.path), (std::vector<std::string>{"link.wav", "old.wav"})) << "nothing made beside it";
}

// Runs `fn` in a child process whose files may grow to `limit` bytes at most (a disk that
// fills up, as far as the writer can tell) and returns its exit status. What the child
// writes on stderr goes to `err` when one is named, through a pipe, which the limit
// does not bound.
template <typename F>
int with_file_limit(rlim_t limit, F fn, const std::string& err = "") {
    int said[2];
    if (pipe(said) != 0) return -1;
    pid_t pid = fork();
    if (pid == 0) {
        close(said[0]);
        if (!err.empty() && dup2(said[1], 2) < 0) _exit(91);
        signal(SIGXFSZ, SIG_IGN);
        rlimit r{limit, limit};
        if (setrlimit(RLIMIT_FSIZE, &r) != 0) _exit(90);
        _exit(fn());
    }
    close(said[1]);
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = read(said[0], buf, sizeof buf)) > 0;) text.append(buf, size_t(n));
    close(said[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!err.empty() && !test_support::write_text(err, text)) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A WAV file that cannot be written is not left behind empty where there was none; one
// that took the start of the sound keeps it as a valid file and says how much it holds;
// a file that was there is cut, as the shell's `>` cuts it, and said to be when not even
// the header could be written.
TEST(AudioFile, AFileThatCannotBeWrittenIsNotLeftBehind) {
    test_support::temp_folder dir{"audio-full"};
    test_support::temp_folder logs{"audio-full-logs"};
    ASSERT_TRUE(dir.ok());
    ASSERT_TRUE(logs.ok());
    std::string fresh = dir / "fresh.wav";
    EXPECT_EQ(with_file_limit(0, [&] { return audio_wav_open(fresh.c_str()) < 0 ? 0 : 1; }), 0);
    EXPECT_FALSE(test_support::exists(fresh)) << "no empty file where none was";
    EXPECT_TRUE(names_in(dir.path).empty()) << "no temporary file left";

    std::string there = dir / "there.wav";
    ASSERT_TRUE(test_support::write_text(there, "an earlier recording"));
    EXPECT_EQ(with_file_limit(0, [&] { return audio_wav_open(there.c_str()) < 0 ? 0 : 1; }, logs / "there.txt"), 0);
    EXPECT_TRUE(test_support::read_file(there).empty()) << "the file that was there is cut";
    std::vector<uint8_t> told = test_support::read_file(logs / "there.txt");
    EXPECT_NE(std::string(told.begin(), told.end()).find("the file that was there is left cut short"),
              std::string::npos);
    EXPECT_EQ(names_in(dir.path), std::vector<std::string>{"there.wav"}) << "nothing made beside it";

    // Room for the header and one block of 800 frames, not for the second.
    std::string cut = dir / "cut.wav";
    block a = ramp(800, 100);
    auto record_two_blocks = [&] {
        video_request_mode(VIDEO_MODE_HEADLESS);
        if (audio_wav_open(cut.c_str()) != 0 || pcm_init(1) != 0) return 1;
        pcm_setvolume(PCM_VOLUME_MAX);
        for (int i = 0; i < 2; i++) {
            enqueue(a);
            audio_vblank(60);
        }
        return audio_wav_close() < 0 ? 0 : 2;
    };
    EXPECT_EQ(with_file_limit(44 + 800 * 4 + 100, record_two_blocks, logs / "cut.txt"), 0)
        << "the close tells of the failed write";
    wav_file w = wav_load(cut);
    EXPECT_TRUE(w.header_ok) << w.problem;
    EXPECT_EQ(w.left, a.left);
    // 800 samples of each channel at 48000 Hz: 1/60 of a second.
    std::vector<uint8_t> said = test_support::read_file(logs / "cut.txt");
    std::string text(said.begin(), said.end());
    EXPECT_NE(text.find("holds only the first 0.017 seconds of sound (800 samples of each channel)"),
              std::string::npos)
        << text;

    std::string empty = dir / "empty.wav";
    auto record_nothing = [&] {
        video_request_mode(VIDEO_MODE_HEADLESS);
        if (audio_wav_open(empty.c_str()) != 0 || pcm_init(1) != 0) return 1;
        pcm_setvolume(PCM_VOLUME_MAX);
        enqueue(a);
        audio_vblank(60);
        return audio_wav_close() < 0 ? 0 : 2;
    };
    EXPECT_EQ(with_file_limit(44 + 100, record_nothing), 0);
    EXPECT_FALSE(test_support::exists(empty)) << "a file with no sound in it is taken away";
}

}  // namespace
