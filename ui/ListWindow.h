#pragma once
// The window of --list: the password once, then what each encrypted file holds (the name
// it was encrypted from, cipher, ZIP, original size), and DECRYPT for the lines selected.
// The listing itself is app's (FileList); this only shows it.
#include <string>
#include <vector>

#include "app/FileList.h"
#include "ui/Frameless.h"

class QLabel;
class QTreeWidget;

namespace qrvn::ui {

class chameleonButton;
class PasswordBox;

class ListWindow : public FramelessDialog {
  public:
    // paths: as given on the command line (folders are walked).
    explicit ListWindow(std::vector<std::string> paths, QWidget* parent = nullptr);
    ~ListWindow() override;

    // After DECRYPT (the dialog accepted): the files to decrypt, absolute, and the password
    // that opened them; the caller wipes it.
    const std::vector<std::string>& ToDecrypt() const { return m_toDecrypt; }
    std::string& Password() { return m_password; }
    // True when every file was listed, a plain one found in a folder aside: the exit status
    // of a window closed without DECRYPT.
    bool AllListed() const;

    // For tests and screenshots.
    PasswordBox* PasswordField() const { return m_pwd; }
    QTreeWidget* List() const { return m_list; }
    chameleonButton* ShowButton() const { return m_show; }
    chameleonButton* DecryptButton() const { return m_decrypt; }
    const std::vector<app::ListedFile>& Files() const { return m_files; }

    // The password in the box, checked by the rules; then the list. A warning, and false,
    // when the rules refuse it.
    bool ShowList();
    void Decrypt();

  private:
    void SelectionChanged();

    std::vector<std::string> m_paths;
    std::vector<app::ListedFile> m_files;
    std::vector<bool> m_named;  // each file's: given itself rather than found in a folder
    std::vector<std::string> m_toDecrypt;
    std::string m_password;
    QLabel* m_prompt = nullptr;
    PasswordBox* m_pwd = nullptr;
    chameleonButton* m_show = nullptr;
    QTreeWidget* m_list = nullptr;
    QLabel* m_summary = nullptr;
    chameleonButton* m_decrypt = nullptr;
};

}  // namespace qrvn::ui
