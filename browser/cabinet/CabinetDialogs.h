// The small dialogs of the cabinet's folder and desk commands: a new desk's name,
// renaming a desk or a folder, the question before folders are deleted, choosing the
// desk to show, what to retrieve for an empty newsgroup and the sample of headers.
// Each checks its input when OK is pressed and stays open on an error.
#pragma once

#include "ui/resources/Dialog.h"

#include <cstdint>
#include <string>

class DeskTable;
class FListBox;

class NewDeskDlg : public FDialog {
public:
    enum { ID_NAME = 7780, HELP_ID = 20490 };
    explicit NewDeskDlg(wxWindow* parent);
    bool TransferDataFromWindow() override;
    const std::string& GetNewName() const { return m_name; }

private:
    std::string m_name;
};

class RenameFolderDlg : public FDialog {
public:
    enum { ID_OLD_NAME = 7778, ID_NAME = 7779, HELP_ID = 20491 };
    // dottedName: the old name is shortened as a newsgroup name when it does not fit.
    RenameFolderDlg(wxWindow* parent, DeskTable& table, int row, bool isDesk, const std::string& name,
                    bool dottedName);
    bool TransferDataFromWindow() override;
    const std::string& GetNewName() const { return m_name; }

private:
    DeskTable& m_table;
    int m_row;
    bool m_isDesk;
    std::string m_oldName;
    std::string m_name;
};

class DeleteFolderQueryDlg : public FDialog {
public:
    enum { ID_TEXT = 8400, ID_CONFIRM = 8401, HELP_ID = 20342 };
    DeleteFolderQueryDlg(wxWindow* parent, const char* layoutName, const std::string& text, const std::string& label);

private:
    void OnConfirm(wxCommandEvent& event);
};

// The desk to show; the placement is kept in [View] ViewSingleDeskPosition.
class SelectDeskDlg : public FDialog {
public:
    enum { ID_LIST = 8268, ID_SHOW = 8269, HELP_ID = 20469 };
    SelectDeskDlg(wxWindow* parent, uint32_t desk);
    bool TransferDataFromWindow() override;
    void OnHidden() override;
    uint32_t GetDesk() const { return m_desk; }

private:
    void OnShow(wxCommandEvent&);
    void OnDoubleClick(wxCommandEvent&);
    uint32_t SelectedDesk() const;

    FListBox* m_list = nullptr;
    uint32_t m_desk;
};

// What to retrieve for an empty newsgroup: 0 a sample (the count is stored in
// [Groups] SampleNewCount), 1 all headers, 2 closed otherwise.
class ViewGroupDlg : public FDialog {
public:
    enum { ID_COUNT = 7690, ID_SAMPLE = 7687, ID_ALL = 7688, HELP_ID = 20246 };
    explicit ViewGroupDlg(wxWindow* parent);
    int GetResult() const { return m_result; }

private:
    void OnSample(wxCommandEvent&);
    void OnAll(wxCommandEvent&);

    int m_result = 2;
};

// The sample of headers to retrieve: a count of the newest or the last days.
class SampleGroupDlg : public FDialog {
public:
    enum {
        ID_BY_COUNT = 7991,
        ID_BY_DAYS = 7992,
        ID_COUNT_LABEL = 7993,
        ID_COUNT = 7994,
        ID_DAYS_LABEL = 7995,
        ID_DAYS = 7996,
        ID_SINCE = 7997,
        ID_UPDATE_RANGES = 7998,
        HELP_ID = 20284
    };
    explicit SampleGroupDlg(wxWindow* parent);
    bool TransferDataFromWindow() override;
    // The date text for n days: empty outside 1..32767.
    static std::string SinceText(long days);

private:
    void OnRadio(wxCommandEvent&);
    void OnDaysChanged(wxCommandEvent&);
    void UpdateRadio();
    void UpdateDate();
};
