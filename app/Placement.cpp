#include "app/Placement.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <map>

#include "app/RunText.h"
#include "app/TestPause.h"
#include "base/Failure.h"
#include "base/FileIo.h"
#include "base/FlushMany.h"
#include "base/LogFolder.h"
#include "base/mFunctions.h"

namespace qrvn::app {

using namespace mFunctions;

std::string WriteFailure(int err) {
    switch (err) {
        case ENOSPC:
        case EDQUOT:
            return RunText::kNoSpace;
        case EFBIG:
            return RunText::kTooLarge;
        case ENAMETOOLONG:
            return RunText::kNameTooLong;
        default:
            return {};
    }
}

void Placement::SettleFolder(const std::string& folder, std::deque<QueuedFile>& queue) {
    if (folder.empty() || !m_settledFolders.insert(folder).second) return;
    for (Leftover& l : SettleLeftovers(folder)) {
        WriteRunLog(l.line);
        // An input queued under a leftover's name is queued under the name it got back,
        // once; a leftover removed or kept is no input: it is named as what it is.
        const bool present = l.kind == Leftover::Kind::Restored &&
                             std::any_of(queue.begin(), queue.end(),
                                         [&](const QueuedFile& q) { return q.path == l.now; });
        for (auto it = queue.begin(); it != queue.end();) {
            if (it->path != l.path) {
                ++it;
            } else if (l.kind == Leftover::Kind::Restored && !present) {
                (it++)->path = l.now;
            } else {
                it = queue.erase(it);
            }
        }
        m_leftovers.push_back(std::move(l));
    }
}

std::vector<std::string> Placement::LeftoversFound() const {
    std::vector<std::string> lines;
    for (const Leftover& l : m_leftovers)
        if (l.kind != Leftover::Kind::Removed) lines.push_back(l.line);
    return lines;
}

std::string Placement::WorkFolderFor(const std::string& folder, std::string& reason) {
    if (folder != m_workOf) {
        // One work folder at a time: the run has left the folder of the last one.
        RemoveWorkFolder(m_work, nullptr);
        m_workOf = folder;
        m_work = m_workFolders.Create(folder);
        const int err = errno;
        m_noWorkReason.clear();
        if (m_work.empty()) {
            const std::string why = WriteFailure(err);
            m_noWorkReason = err == ENOENT || err == ENOTDIR ? "NOT PROCESSED, NOT FOUND: "
                             : !why.empty()                  ? why
                                            : "NOT PROCESSED, CANNOT WRITE IN THE FOLDER: ";
        }
    }
    reason = m_noWorkReason;
    return m_work;
}

std::string Placement::CreateWorkFolder(const std::string& folder, InputInWork* in) {
    // Made new for this run and for this run only: a folder that already exists, whoever
    // made it, is never used.
    const std::string made = m_workFolders.Create(folder);
    if (made.empty()) m_error("The work folder cannot be created in: " + folder, in);
    return made;
}

void Placement::RemoveWorkFolder(const std::string& work, InputInWork* in) {
    if (work.empty()) return;
    if (!m_workFolders.Remove(work)) {
        // What it still holds may be the only copy of someone's data: never wipe it. Its
        // notes stay with it, for the next run here to settle.
        m_error("The work folder still holds files and was left in place: " +
                    work.substr(0, work.size() - 1),
                in);
    }
}

void Placement::EndRun() {
    RemoveWorkFolder(m_work, nullptr);
    m_work.clear();
    m_workOf.clear();
}

bool Placement::PlaceResult(InputInWork& in, const std::string& work, const std::string& result,
                            const std::string& path, const std::string& placeName) {
    std::vector<Placing> one{{&in, work, result, path, placeName}};
    PlaceGroup(one, false);
    return one.front().placed;
}

void Placement::GiveUp(InputInWork& in, const std::string& source, const std::string& line) {
    // The input stays where it was; the result, a copy of it, goes, so that no plain copy
    // lingers in the work folder.
    m_error(line, &in);
    FileDelete(source);
    if (!in.restoreFrom.empty() && !FileRename(in.restoreFrom, in.restoreTo))
        m_error(FileErrPrefix(FILE_RENAME_ERR) + in.restoreFrom, &in);
}

bool Placement::Move(Placing& p, bool& replacedInput) {
    InputInWork& in = *p.in;
    const std::string source = p.work + p.result;
    const std::string wanted = p.path + p.placeName;
    // A name runs take for their own would be settled, or skipped, as a run's: the result
    // goes beside it under a name that is only the person's.
    const bool own = IsRunsOwnName(p.placeName);
    std::string placed = own ? p.path + NotRunsOwnName(p.placeName) : wanted;
    bool moved = FileMove(source, placed);
    replacedInput = false;
    if (own && !moved && errno == EEXIST) {
        const std::string base = NotRunsOwnName(p.placeName);
        for (int n = 2; !moved && n < 10000; ++n) {
            placed = p.path + NumberedName(base, n);
            moved = FileMove(source, placed);
            if (!moved && errno != EEXIST) break;
        }
    }
    if (own) {
        if (moved) m_error(RunText::kRunsOwnName + wanted + " - SAVED AS: " + placed, &in);
    } else if (!moved && errno == EEXIST) {
        if (wanted == in.removeAfterPlace && in.inputStat.Unchanged(FileState::Of(wanted))) {
            // The name is the input's own (an encrypted file named like its stored name):
            // the result takes its place, as the input would be removed anyway.
            moved = ::rename(source.c_str(), wanted.c_str()) == 0;
            replacedInput = moved;
        } else if (!in.replaceName.empty() && wanted == in.replaceName &&
                   in.replaceStat.Unchanged(FileState::Of(wanted))) {
            // The encrypted file this run opened gives way to its new encryption in one
            // step, once that is durable: one of the two is always there.
            moved = ::rename(source.c_str(), wanted.c_str()) == 0;
        } else {
            // The name is someone else's: the result goes beside it, and nothing there is
            // touched.
            for (int n = 2; !moved && n < 10000; ++n) {
                placed = p.path + NumberedName(p.placeName, n);
                moved = FileMove(source, placed);
                if (!moved && errno != EEXIST) break;
            }
            if (moved) m_error("NAME ALREADY TAKEN: " + wanted + " - SAVED AS: " + placed, &in);
        }
    }
    if (!moved) {
        const std::string why = WriteFailure(errno);
        GiveUp(in, source, (why.empty() ? FileErrPrefix(FILE_RENAME_ERR) : why) + in.entry);
        return false;
    }
    in.placedAs = placed;
    if (in.rightsLost.empty()) in.rightsLost = MoveRightsLost();
    return true;
}

void Placement::KeepInput(InputInWork& in, const char* encrypting, const char* decrypting) {
    // Both are kept, and said to be, rather than the input removed while its result may not
    // yet be on the disk, or gone with its name set aside.
    std::string kept = in.entry;
    if (!in.restoreFrom.empty() && !FileRename(in.restoreFrom, in.restoreTo)) {
        m_error(FileErrPrefix(FILE_RENAME_ERR) + in.restoreFrom, &in);
        kept = in.restoreFrom;
    }
    in.notRemoved = true;
    in.reason = (in.encrypting ? encrypting : decrypting) + kept;
    m_error(in.reason, &in);
}

void Placement::PlaceGroup(std::vector<Placing>& items, bool flushData) {
    std::vector<char> replacedInput(items.size(), 0);
    std::vector<int> flushErrors(items.size(), 0);
    if (flushData) {
        std::vector<std::string> results;
        for (const Placing& p : items) results.push_back(p.work + p.result);
        flushErrors = SyncFilesData(results);
    }
    // What is about to be placed is noted first: a run killed before it removes the inputs
    // leaves the proof that the next run may finish for it.
    std::map<std::string, std::vector<WorkFolders::ResultNote>> results;
    for (size_t i = 0; i < items.size(); ++i)
        if (flushErrors[i] == 0 && !items[i].in->removeAfterPlace.empty())
            results[items[i].work].push_back({items[i].in->removeAfterPlace,
                                              items[i].path + items[i].placeName,
                                              items[i].work + items[i].result});
    for (const auto& [work, notes] : results) m_workFolders.NoteResults(work, notes);
    for (size_t i = 0; i < items.size(); ++i) {
        Placing& p = items[i];
        if (flushErrors[i] != 0) {
            const std::string why = WriteFailure(flushErrors[i]);
            GiveUp(*p.in, p.work + p.result,
                   (why.empty() ? std::string("NOT PROCESSED: ") : why) + p.in->entry);
            continue;
        }
        bool replaced = false;
        p.placed = Move(p, replaced);
        replacedInput[i] = replaced;
    }
    // Each folder's new names are made durable once, and before any input goes.
    std::map<std::string, bool> placedDurably;
    for (const Placing& p : items) {
        if (!p.placed) continue;
        const std::string folder = GetFilePath(p.in->placedAs);
        if (!placedDurably.contains(folder)) placedDurably[folder] = SyncFolderOf(p.in->placedAs);
    }
    if (flushData) PauseForTests(stop::kGroupPlaced);
    std::map<std::string, std::string> removedIn;
    for (size_t i = 0; i < items.size(); ++i) {
        InputInWork& in = *items[i].in;
        if (!items[i].placed || in.removeAfterPlace.empty() || replacedInput[i]) continue;
        if (!placedDurably[GetFilePath(in.placedAs)]) {
            KeepInput(in, RunText::kOriginalKeptUnflushed, RunText::kEncryptedKeptUnflushed);
            continue;
        }
        PauseForTests(stop::kInputRemoval);
        std::string putBack;
        switch (
            RemoveIfUnchanged(in.removeAfterPlace, items[i].work, in.inputStat.st, true, putBack)) {
            case Removal::Removed:
                removedIn.emplace(GetFilePath(in.removeAfterPlace), in.removeAfterPlace);
                break;
            case Removal::Gone:
                // Its result is in place and no copy is left: done, and said.
                in.removedMeanwhile = true;
                break;
            case Removal::Changed:
                // What was saved meanwhile is the person's newest work: it stays, and the
                // result of what was read stays beside it.
                in.notRemoved = true;
                in.reason = RunText::kChangedInWork + in.removeAfterPlace;
                if (!putBack.empty() && putBack != in.removeAfterPlace)
                    in.reason += " - NOW: " + putBack;
                m_error(in.reason, &in);
                break;
            case Removal::Failed:
                KeepInput(in, RunText::kOriginalNotRemoved, RunText::kEncryptedNotRemoved);
                break;
        }
    }
    for (const auto& [folder, removed] : removedIn) SyncFolderOf(removed);
}

}  // namespace qrvn::app
