/*
 * Builds a Landlock ruleset covering the write rights this kernel knows, adds a rule for each
 * permitted tree, then applies it to the caller. A handled right is denied wherever no rule grants
 * it; reading and executing are left unhandled and so stay free. Any failure returns before the
 * restriction takes hold.
 */
#include "WriteSandbox.h"

#include <fcntl.h>
#include <linux/landlock.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace fuzzing
{

namespace
{

// Truncation became a right of its own in the third version of the interface.
constexpr std::uint64_t accessTruncate = 1ULL << 14;

long createRuleset(const landlock_ruleset_attr* attributes, size_t size, std::uint32_t flags)
{
    return syscall(__NR_landlock_create_ruleset, attributes, size, flags);
}

// Closes its descriptor on scope exit, early returns included. Don't copy one: both copies would
// close the same number.
struct Descriptor
{
    int fd;
    ~Descriptor()
    {
        if (fd >= 0)
            close(fd);
    }
};

// The tree must exist, since the rule attaches to the opened file, not to its name. The kernel
// keeps its own reference, so the descriptor can close on return.
bool addTree(int ruleset, const std::filesystem::path& tree, std::uint64_t access, std::string& why)
{
    Descriptor beneath{open(tree.c_str(), O_PATH | O_CLOEXEC)};
    if (beneath.fd < 0)
    {
        why = tree.string() + ": " + std::strerror(errno);
        return false;
    }
    landlock_path_beneath_attr rule{};
    rule.allowed_access = access;
    rule.parent_fd = beneath.fd;
    if (syscall(__NR_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &rule, 0) != 0)
    {
        why = "landlock_add_rule(" + tree.string() + "): " + std::strerror(errno);
        return false;
    }
    return true;
}

}

bool confineWritesTo(const std::vector<std::filesystem::path>& trees, std::string& why)
{
    // With the version flag this returns the interface version, not a descriptor.
    const long abi = createRuleset(nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    if (abi < 1)
    {
        why = std::string("Landlock is not available: ") + std::strerror(errno);
        return false;
    }
    // Kept separate because a rule on a non-directory such as /dev/null fails with EINVAL if it
    // carries directory rights. Rights are also matched to the version, as an unknown one makes
    // ruleset creation fail: version 2 gets REFER but not truncation.
    const std::uint64_t fileWrites = LANDLOCK_ACCESS_FS_WRITE_FILE | (abi >= 3 ? accessTruncate : 0);
    const std::uint64_t writes = fileWrites | LANDLOCK_ACCESS_FS_REMOVE_DIR | LANDLOCK_ACCESS_FS_REMOVE_FILE |
                                 LANDLOCK_ACCESS_FS_MAKE_CHAR | LANDLOCK_ACCESS_FS_MAKE_DIR |
                                 LANDLOCK_ACCESS_FS_MAKE_REG | LANDLOCK_ACCESS_FS_MAKE_SOCK |
                                 LANDLOCK_ACCESS_FS_MAKE_FIFO | LANDLOCK_ACCESS_FS_MAKE_BLOCK |
                                 LANDLOCK_ACCESS_FS_MAKE_SYM | (abi >= 2 ? LANDLOCK_ACCESS_FS_REFER : 0);

    landlock_ruleset_attr attributes{};
    attributes.handled_access_fs = writes;
    Descriptor ruleset{static_cast<int>(createRuleset(&attributes, sizeof attributes, 0))};
    if (ruleset.fd < 0)
    {
        why = std::string("landlock_create_ruleset: ") + std::strerror(errno);
        return false;
    }
    for (const auto& tree : trees)
        if (!addTree(ruleset.fd, tree, writes, why))
            return false;
    // Writing to /dev/null discards; the fuzzing engine may redirect output there.
    if (!addTree(ruleset.fd, "/dev/null", fileWrites, why))
        return false;

    // Without no_new_privs an unprivileged caller is refused. The restriction binds the calling
    // thread and whatever it starts later.
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || syscall(__NR_landlock_restrict_self, ruleset.fd, 0) != 0)
    {
        why = std::string("landlock_restrict_self: ") + std::strerror(errno);
        return false;
    }
    return true;
}

}
