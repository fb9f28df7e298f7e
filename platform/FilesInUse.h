#pragma once

#include <set>
#include <utility>

// A file as the kernel names it: its device and inode numbers.
using FileId = std::pair<unsigned long long, unsigned long long>;

// The files that running processes map into memory or hold open, as far as
// /proc shows them to this process (every process of the same user; others
// are left out). A snapshot: a process may map or open another file right
// after. False, with nothing found, where there is no /proc to ask. Any
// thread.
bool filesInUse(std::set<FileId>* files);
