// f1's home view: a start without files shows it; files or a folder chosen there, or
// dropped on the window, become the job as the file manager's paths would.
#include <algorithm>
#include <utility>

#include "app/JobText.h"
#include "app/f1.h"
#include "base/mFunctions.h"

namespace qrvn::app {

using namespace mFunctions;

void f1::ShowHome() {
    setView(kViewHome);
    m_view.SetFocus(Ctl::cmdEncryptFiles);
    m_atHome = true;
    // The menu's "Encrypt files" asks for the files at once.
    const std::string chooser = std::exchange(m_homeChooser, std::string());
    if (chooser == "-e") ChooseAndStart(Mode::Encrypt, false);
    if (chooser == "-d") ChooseAndStart(Mode::Decrypt, false);
}

void f1::cmdEncryptFiles_Click() {
    ChooseAndStart(Mode::Encrypt, false);
}

void f1::cmdEncryptFolder_Click() {
    ChooseAndStart(Mode::Encrypt, true);
}

void f1::cmdDecryptFiles_Click() {
    ChooseAndStart(Mode::Decrypt, false);
}

void f1::cmdDecryptFolder_Click() {
    ChooseAndStart(Mode::Decrypt, true);
}

void f1::ChooseAndStart(Mode mode, bool folder) {
    if (!m_atHome) return;
    try {
        const std::vector<std::string> paths = m_view.ChooseFiles(mode == Mode::Encrypt, folder);
        // The chooser may have been up while the window was closed.
        if (!paths.empty() && m_atHome && !m_ended && !m_bStop) StartChosen(mode, paths);
    } catch (...) {
        LogProcError("f1.ChooseAndStart()");
    }
}

void f1::FilesDropped(const std::vector<std::string>& paths) {
    if (!m_atHome || paths.empty()) return;
    try {
        // What the run would take: folders by their files, each file by its header.
        size_t encrypted = 0, plain = 0;
        for (const std::string& path : paths) {
            std::string p = path;
            for (const std::string& file : m_oQuery->QueryPath(p)) {
                cFile probe;
                probe.FileCheckSum(GetFilePath(file), GetFileName(file), std::string());
                ++(probe.IsEncrypted() ? encrypted : plain);
            }
            if (encrypted && plain) break;
        }
        Mode mode = encrypted ? Mode::Decrypt : Mode::Encrypt;
        if (encrypted == 0 && plain == 0) {
            MsgWarning("There is no file to encrypt or decrypt in what was dropped.");
            return;
        }
        if (encrypted && plain) {
            const auto answer = MsgAsk(
                "Some of these files are encrypted and some are not. Decrypt the encrypted "
                "ones? No encrypts the others.");
            if (answer == IMessageBoxes::Answer::Cancel) return;
            mode = answer == IMessageBoxes::Answer::Yes ? Mode::Decrypt : Mode::Encrypt;
        }
        StartChosen(mode, paths);
    } catch (...) {
        LogProcError("f1.FilesDropped()");
    }
}

void f1::StartChosen(Mode mode, const std::vector<std::string>& paths) {
    // The start's own empty entry goes: the job is what was chosen.
    m_colFiles.clear();
    m_jobFiles.clear();
    m_emptyFolders.clear();
    m_mode = mode;
    for (const std::string& path : paths) Form_LinkExecute(path);
    if (m_colFiles.empty()) {
        m_mode = Mode::None;
        MsgWarning(std::string("There is no file to ") +
                   (mode == Mode::Encrypt ? "encrypt" : "decrypt") + " in what was chosen.");
        return;
    }
    m_atHome = false;
    m_view.SetVisible(Ctl::cmdOpt, mode == Mode::Encrypt);
    m_view.SetEnabled(Ctl::chkZip, true);
    Form_LinkClose();
}

void f1::ShowJob() {
    JobKind kind;
    if (m_mode == Mode::Encrypt)
        kind = JobKind::Encrypt;
    else if (m_mode == Mode::Decrypt)
        kind = JobKind::Decrypt;
    else if (m_mode == Mode::Open)
        kind = JobKind::Open;
    else
        return;
    std::string job = JobText(kind, m_jobFiles);
    // During the run, how far it is: the file in work of all the run has.
    if (m_phase == Phase::RunBegun && m_runEndMs < 0) {
        const size_t done = m_results.size() + m_group.size();
        const size_t total =
            std::max<size_t>(static_cast<size_t>(m_lTotFiles), done + m_colFiles.size());
        m_titleAt = std::min(done + 1, total);
        if (total > 1)
            job += " \u2014 " + std::to_string(m_titleAt) + " of " + std::to_string(total);
    }
    // Two windows side by side, and their task-bar entries, are told apart by their jobs,
    // from the password to the end.
    m_view.SetCaption(job + " \u2014 Quorvane Encryptor");
    m_view.SetText(Ctl::lblTitle, job);
}

}  // namespace qrvn::app
