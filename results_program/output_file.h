// Where JxVRes writes: standard output, or a file that is replaced whole. A file is written as
// a new file beside it (created with O_EXCL and O_NOFOLLOW in the same directory), flushed to
// the disk and renamed over the old one, so that a reader (a web server, a BBS showing the
// bulletin) sees the old output or the new one, never a part. The file keeps the permission
// bits and, where the system lets it, the group of the one it replaces (a new one gets 0666
// less the umask). A name that is a symbolic link is replaced, never followed, except that a
// character device or FIFO (named directly, or through a link of this user's or root's, as
// /dev/stdout) is written into. Each write uses the directory the name means at that moment.
// The output never replaces the data directory's question or user file.
#pragma once

#include <string>
#include <sys/stat.h>

class OutputFile {
  public:
    // `path` empty: standard output. Opens the directory that will hold the file.
    explicit OutputFile(const std::string &path);
    ~OutputFile();
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    // Whether the directory of the file could be opened; else `error` says why.
    bool usable() const { return to_stdout_ || directory_fd_ >= 0; }
    // Refuses, from now on, to replace these files (the data files): a file with the same
    // identity, or with one of these names in the same directory.
    void protect(const std::string &directory, const std::string &name_a,
                 const std::string &name_b);
    // Writes the whole output; false with `error` set when it did not go down whole (the old
    // file is then left as it was and the new one removed).
    bool write(const std::string &bytes);

    std::string error;

  private:
    // Whether writing would replace a data file of the door; `target` is what the name leads to
    // now (nullptr when nothing).
    bool replaces_protected(const struct stat *target) const;
    // Opens the directory again when its name now means another one; false with `error`.
    bool directory_current();
    bool write_into_special(const struct stat &target, const std::string &bytes);

    bool to_stdout_ = false;
    std::string path_;
    std::string directory_;
    std::string base_;
    int directory_fd_ = -1;
    std::string protected_directory_;
    std::string protected_names_[2];
};
