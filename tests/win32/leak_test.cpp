// Every way into and out of the exports gives back what it took: the heaps of
// the process (the C run-time's, which the plug-in allocates from, among
// them) and its handles hold no more after many rounds of loads, previews,
// saves and failures than after the first round.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "host.h"
#include "fixtures/fdi_builder.h"

namespace host {
namespace {

using Bytes = std::vector<uint8_t>;

struct HeapUse {
  uint64_t Blocks = 0;
  uint64_t Bytes = 0;
};

// Busy blocks and their bytes over every heap of the process.
HeapUse MeasureHeaps() {
  HeapUse use;
  HANDLE heaps[64];
  const DWORD count = GetProcessHeaps(64, heaps);
  EXPECT_LE(count, 64u);
  for (DWORD i = 0; i < count && i < 64; ++i) {
    if (!HeapLock(heaps[i])) continue;
    PROCESS_HEAP_ENTRY entry = {};
    while (HeapWalk(heaps[i], &entry)) {
      if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) {
        ++use.Blocks;
        use.Bytes += entry.cbData;
      }
    }
    HeapUnlock(heaps[i]);
  }
  return use;
}

// Open handles of the process. Wine's GetProcessHandleCount says 0, so there
// they are counted in the system's handle table (SystemHandleInformation),
// whose entries begin with the owner's process id.
DWORD HandleCount() {
  DWORD count = 0;
  if (GetProcessHandleCount(GetCurrentProcess(), &count) && count != 0) return count;
  using QueryFn = LONG(WINAPI*)(ULONG, void*, ULONG, ULONG*);
  const auto query = reinterpret_cast<QueryFn>(
      GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQuerySystemInformation"));
  struct Entry {
    ULONG OwnerPid;
    UCHAR ObjectType;
    UCHAR Flags;
    USHORT Value;
    void* Object;
    ULONG Access;
  };
  // Not from a heap, so that counting changes none.
  static uint8_t table[8 << 20];
  ULONG used = 0;
  if (query == nullptr || query(16, table, sizeof table, &used) != 0) return 0;
  ULONG entries = 0;
  std::memcpy(&entries, table, sizeof entries);
  const Entry* entry = reinterpret_cast<const Entry*>(table + sizeof(ULONG_PTR));
  const ULONG room = (sizeof table - sizeof(ULONG_PTR)) / sizeof(Entry);
  for (ULONG i = 0; i < entries && i < room; ++i) {
    if ((entry[i].OwnerPid & 0xFFFF) == (GetCurrentProcessId() & 0xFFFF)) ++count;
  }
  return count;
}

// Everything the buffers and names of one round need, made once so that the
// rounds themselves allocate nothing in the test program.
struct Inputs {
  Bytes Image;      // a small regular FDI image
  Bytes Truncated;  // its sector data cut short: the load fails part-way
  Bytes NotFdi;
  Bytes DiskBuffer;    // a chunk buffer with a DISK chunk
  Bytes NoDisk;        // a chunk buffer without one
  Bytes TooManyHeads;  // a DISK chunk beyond FDI's limits
  std::string Folder;
  std::string Saved;
  std::string Directory;
  std::string MissingFolder;
  std::string ReadOnly;
  std::string Held;  // open in another handle that shares no writing
  HANDLE HeldHandle = INVALID_HANDLE_VALUE;
  HostStateBox Box;
};

void MakeInputs(Inputs& in) {
  in.Image = varnok::test::BuildFdi(varnok::test::RegularDisk(3, 2, 9, 1));
  in.Truncated = Bytes(in.Image.begin(), in.Image.end() - 1);
  in.NotFdi = Bytes(64, 'x');
  varnok::test::BodyRecord record =
      varnok::test::RecordFor(2, 1, 5, 1, varnok::test::PatternData(256, 3));
  in.DiskBuffer =
      varnok::test::Chunk("DISK", varnok::test::BuildDiskBody({record}, {0x41, 0, 0, 0}, true));
  in.NoDisk = varnok::test::Chunk("PRVW", Bytes(40, 0));
  record.IdHead = 255;  // 256 heads: more track headers than FDI can address
  in.TooManyHeads =
      varnok::test::Chunk("DISK", varnok::test::BuildDiskBody({record}, {0x41, 0, 0, 0}, true));
  in.Folder = TempFolder("leaks");
  in.Saved = in.Folder + "disk.fdi";
  in.Directory = in.Folder + "sub";
  CreateDirectoryA(in.Directory.c_str(), nullptr);
  in.MissingFolder = in.Folder + "missing\\disk.fdi";
  in.ReadOnly = in.Folder + "readonly.fdi";
  WriteFileBytes(in.ReadOnly, {1, 2, 3});
  SetFileAttributesA(in.ReadOnly.c_str(), FILE_ATTRIBUTE_READONLY);
  in.Held = in.Folder + "held.fdi";
  WriteFileBytes(in.Held, {4, 5, 6});
  in.HeldHandle = CreateFileA(in.Held.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Counts the calls whose result was not the expected one, without touching
// the heap of the test program.
int OneRound(Inputs& in) {
  int wrong = 0;
  HostStateBox& box = in.Box;
  const auto load = [&box](const Bytes& image, uint32_t preview) {
    varnok::SetHostStateData(box.State(), 0, 0);
    const bool ok = Load(image.data(), static_cast<uint32_t>(image.size()), box, preview);
    if (ok) Release(varnok::HostStateDataAddress(box.State()));
    return ok;
  };
  const auto save = [&box](const std::string& name, const Bytes* buffer) {
    varnok::SetHostStateData(box.State(), buffer ? Arg(buffer->data()) : 0,
                             buffer ? static_cast<uint32_t>(buffer->size()) : 0);
    return Save(name, box);
  };
  wrong += !load(in.Image, 0);
  wrong += !load(in.NotFdi, 1);  // a preview ignores the image
  wrong += load(in.Truncated, 0);
  wrong += load(in.NotFdi, 0);
  wrong += load(Bytes(), 0);
  wrong += !save(in.Saved, &in.DiskBuffer);
  wrong += save(in.Saved, nullptr);
  wrong += save(in.Saved, &in.NoDisk);
  wrong += save(in.Saved, &in.TooManyHeads);
  wrong += save(in.Directory, &in.DiskBuffer);
  wrong += save(in.MissingFolder, &in.DiskBuffer);
  wrong += save(in.ReadOnly, &in.DiskBuffer);
  wrong += save(in.Held, &in.DiskBuffer);
  uint32_t eax = 0;
  // A null HostState or file name.
  CallMeasured(LoadedPlugin().LoadSpectrum,
               {Arg(in.Image.data()), static_cast<uint32_t>(in.Image.size()), 0, 0, 0}, &eax);
  wrong += (eax & 0xFF) != 0;
  CallMeasured(LoadedPlugin().SaveSpectrum, {Arg(in.Saved.c_str()), 0}, &eax);
  wrong += (eax & 0xFF) != 0;
  varnok::SetHostStateData(box.State(), Arg(in.DiskBuffer.data()),
                           static_cast<uint32_t>(in.DiskBuffer.size()));
  CallMeasured(LoadedPlugin().SaveSpectrum, {0, Arg(box.State())}, &eax);
  wrong += (eax & 0xFF) != 0;
  char mask1[16], mask2[16], description[64];
  uint8_t info = 0;
  wrong += CallMeasured(LoadedPlugin().RegisterLoadSpectrum,
                        {Arg(mask1), Arg(mask2), Arg(description), Arg(&info)}, &eax) != 0;
  return wrong;
}

TEST(Leaks, ExportsGiveBackWhatTheyTake) {
  ASSERT_NE(LoadedPlugin().Module, nullptr);
  Inputs in;
  MakeInputs(in);
  ASSERT_NE(in.HeldHandle, INVALID_HANDLE_VALUE);
  // The first rounds may set up what the run-time and the system keep for
  // good (locale, file system caches); only growth after them counts.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(OneRound(in), 0);
  const HeapUse before = MeasureHeaps();
  const DWORD handles_before = HandleCount();
  constexpr int kRounds = 400;
  int wrong = 0;
  for (int i = 0; i < kRounds; ++i) wrong += OneRound(in);
  const HeapUse after = MeasureHeaps();
  const DWORD handles_after = HandleCount();
  EXPECT_EQ(wrong, 0);
  // One block kept by any call of a round would add kRounds blocks.
  EXPECT_LT(after.Blocks, before.Blocks + kRounds / 4)
      << "blocks " << before.Blocks << " -> " << after.Blocks;
  EXPECT_LT(after.Bytes, before.Bytes + 16 * kRounds)
      << "bytes " << before.Bytes << " -> " << after.Bytes;
  EXPECT_NE(handles_before, 0u) << "no way to count the handles";
  EXPECT_LT(handles_after, handles_before + kRounds / 4)
      << "handles " << handles_before << " -> " << handles_after;
  CloseHandle(in.HeldHandle);
  SetFileAttributesA(in.ReadOnly.c_str(), FILE_ATTRIBUTE_NORMAL);
  std::vector<std::string> entries = FolderEntries(in.Folder);
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries, (std::vector<std::string>{"disk.fdi", "held.fdi", "readonly.fdi", "sub"}))
      << "no temporary file may remain";
  EXPECT_EQ(ReadFileBytes(in.Held), (Bytes{4, 5, 6}));
  EXPECT_EQ(ReadFileBytes(in.ReadOnly), (Bytes{1, 2, 3}));
}

}  // namespace
}  // namespace host
