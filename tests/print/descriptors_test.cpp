// Descriptors that whoever started the program left open, without
// close-on-exec, never reach the print program: the real program, copied
// next to a stand-in for adaptix-print that lists what it was given.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

TEST(PrintProgramDescriptors, OnlyItsOwnThreeReachThePrintProgram) {
    fs::path dir = fs::temp_directory_path() / ("adaptix-fds-" + std::to_string(getpid()));
    fs::create_directories(dir);
    fs::copy_file(ADAPTIX_PATH, dir / "adaptix", fs::copy_options::overwrite_existing);
    fs::copy_file(OPEN_DESCRIPTORS_PATH, dir / "adaptix-print",
                  fs::copy_options::overwrite_existing);
    const std::string listing = (dir / "descriptors").string();

    int keys[2];
    ASSERT_EQ(pipe(keys), 0);
    ASSERT_EQ(write(keys[1], "\r", 1), 1); // print
    close(keys[1]);
    pid_t pid = fork();
    if (pid == 0) {
        // Inherited as a careless parent leaves them: a file and a pipe,
        // well above the three standard ones, neither close-on-exec.
        int file = open("/dev/null", O_RDONLY);
        int pipeEnds[2];
        if (file < 0 || dup2(file, 9) != 9 || pipe(pipeEnds) != 0 || dup2(pipeEnds[0], 40) != 40)
            _exit(126);
        dup2(keys[0], 0);
        int out = open("/dev/null", O_WRONLY);
        dup2(out, 1);
        setenv("ADAPTIX_TEST_DESCRIPTORS", listing.c_str(), 1);
        const std::string self = (dir / "adaptix").string();
        execl(self.c_str(), self.c_str(), "PRINT", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(keys[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);

    std::ifstream in(listing);
    ASSERT_TRUE(in) << "the print program was never started";
    std::string fds, line;
    while (std::getline(in, line)) fds += line + " ";
    EXPECT_EQ(fds, "0 1 2 ");
    fs::remove_all(dir);
}

} // namespace
