#!/bin/sh
# Shows every authored dialog and saves each as a PNG (ImageMagick's "import"), for a
# look at the layouts by eye. The UI test executable runs its own Xvfb. Run after a
# build, or through "make screenshots", which installs ImageMagick first:
#   tools/screenshots.sh [output folder] [build folder]
# (defaults: build/screenshots and build)
set -e
cd "$(dirname "$0")/.."
out=${1:-build/screenshots}
build=${2:-build}
command -v import >/dev/null || { echo "needs ImageMagick's import (make screenshots installs it)"; exit 1; }
[ -x "$build/tests/test_ui" ] || { echo "no $build/tests/test_ui: build first"; exit 1; }
mkdir -p "$out"
out=$(cd "$out" && pwd)
rm -f "$out"/*.png
PELBO_SCREENSHOT_DIR="$out" "$build/tests/test_ui" --gtest_filter='AuthoredLayouts.*:FindDlgTest.NotFound*:MsgDlgTest.Screenshot*:SingleChoiceDialogTest.Screenshot*:ProgressBarTest.Screenshot*'
# Drawings that are no dialog: a row of state icons. The default programs question and
# the two start-up notices.
# The message browser, its panes side by side and zoomed; the layout-mode dialog;
# the copy and move menus' dialogs and the bookmark dialogs; the image previewer and
# the choice of a message locale; the NZB import's options, progress and append question;
# the import of messages: its file dialog and its progress.
PELBO_SCREENSHOT_DIR="$out" "$build/tests/test_shell" --gtest_filter='BitmapStrip.Screenshot*:DocWinTest.Screenshot*:ToolbarPanelTest.Screenshot*:SmallWindowsTest.Screenshot*:UrlTypesPanelTest.TheBareAddressQuestion:LogWinTest.Screenshot*:HelpTest.TopicsOpen*:SplashScreenTest.Screenshot*:SplashScreenTest.ShiftA*:DefaultProgramsTest.TheQuestion*:NoticesTest.ThePeriod*'
PELBO_SCREENSHOT_DIR="$out" "$build/tests/test_browser" --gtest_filter='BrowseWinTest.Screenshot*:TaskMonWinTest.TheStateAnd*:TaskMonLiveTest.*:SetLayoutDlgTest.Screenshot*:CabinetPaneTest.Screenshot*:ArticleListPaneTest.Screenshot*:DeskListBoxTest.TheDialog*:NewFolderDlgTest.Screenshot*:FolderChoosersTest.Screenshot*:FolderMenusTest.TheOtherFolderDialog*:FolderMenusTest.TheManageDialog*:BookmarksTest.ADuplicateName*:BookmarksTest.ManagingEdits*:BookmarksTest.ABookmarkOfADeletedFolder*:ImagePreviewerTest.ImagePreviewShows*:ArticleListPaneTest.MessageLocale*:NzbLayouts.*:NzbImportTest.ASecondFile*:ImportMessagesTest.Screenshot*:ImportMessagesTest.TheProgressWindow*'
# The Colours page of the Options dialog and its colour dialog; the dial-up page and
# the connect dialog over a dial-up backend of the test's.
PELBO_SCREENSHOT_DIR="$out" "$build/tests/test_options" --gtest_filter='ColorsPanelTest.Screenshot*:RasPanelTest.TheHangUp*:RasPanelTest.TheConnectDialog*'
# The group-list update dialog, filled by its test with servers of its own; the
# scheme dialog and its small dialogs over the schemes of a first start; the folder
# property pages for the defaults, a folder, several folders and a scheme; managing
# folders against their schemes and assigning schemes.
PELBO_SCREENSHOT_DIR="$out" "$build/tests/test_groups" --gtest_filter='UpdateGroupsDirDlgTest.LeftOut*:GroupDirWinTest.Screenshot*:SchemesDlgTest.ShowsThe*:SchemesDlgTest.TheSmallDialogs*:PropPagesTest.EveryPage*:FolderPagesTest.EveryPage*:FolderPagesTest.TheAdvancedReply*:NewsPlanPageTest.Typing*:NewsPlanPageTest.SeveralFolders*:GroupPropsDlgTest.EveryKind*:ManagePropsDlgTest.MarksThe*:ManagePropsDlgTest.Assigning*'
# The routing statistics window; the route log window, the explanation of a message,
# the junk filter settings and the training wizards; the routing training tip and
# the window of its results.
PELBO_SCREENSHOT_DIR="$out" "$build/tests/test_routing" --gtest_filter='RoutingStatisticsTest.ResetZeroes*:IndexKinds/RouteLogWindowTest.RowsNewestFirst*/Xml:MessageExplainTest.TheCommandShows*:BayesFilterCfgDialogTest.NineLabelled*:TrainingWizardsTest.TheFolderListShows*:TrainingWizardsTest.ForwardSteps*:TrainingWizardsTest.RoutingTheSender*:RbiTrainingResultsTest.TheWindowNames*:RbiTrainingResultsTest.TheRoutingTip*'
# The new-mail alert and the choice of mail accounts for a check by hand.
PELBO_SCREENSHOT_DIR="$out" "$build/tests/test_sessions" --gtest_filter='MailMgrTest.TheServerChoice*:MailMgrTest.TheAlertDialog*'
# The server options dialog with its news and mail pages, the news-server and
# mail-account wizards, the mail pages of the Options dialog, over servers of their own;
# the first-run set-up wizard with its proxy dialog; the Options dialog with every page.
PELBO_SCREENSHOT_DIR="$out" "$build/tests/test_accounts" --gtest_filter='ServerSetupTest.Screenshot*:MailPagesTest.Screenshot*:MailWizardTest.Screenshot*:MailOptionPagesTest.Screenshot*:SetupWizardTest.Screenshot*:ConfigDlgTest.Screenshots'
# The editor control over a small text with a quoted line, a link and a section title;
# the message pane's tips; the message index and the save dialog of one section.
PELBO_SCREENSHOT_DIR="$out" "$build/tests/test_display" --gtest_filter='BigEditTest.Screenshot:EditCommandsTest.Screenshot*:ArticlePaneTest.Screenshot*:MsgIndexDialogTest.SectionsSave*:MsgIndexDialogTest.Screenshot*'
# The page setup dialog.
PELBO_SCREENSHOT_DIR="$out" "$build/tests/test_display" --gtest_filter='PageSetupDialogTest.OkStores*'
# The update check's wizard (a newer version, an error), its alert and its settings.
PELBO_SCREENSHOT_DIR="$out" "$build/tests/test_display" --gtest_filter='UpdateWindowsTest.TheWizardShows*:UpdateWindowsTest.TheAlertDialog*:UpdateWindowsTest.TheSettingsDialog*'
# The filter dialogs: adding from a message, editing one filter, pasting a header field.
PELBO_SCREENSHOT_DIR="$out" "$build/tests/test_filters" --gtest_filter='FilterDialogsTest.EachLayout*:FilterDialogsTest.Marking*:FilterDialogsTest.TheJunk*:FilterDialogsTest.ATyped*:PasteFieldDlgTest.TheChosen*'
# The filter windows, their view dialogs, the views dialogs and the search history.
PELBO_SCREENSHOT_DIR="$out" "$build/tests/test_filters" --gtest_filter='FilterViewTest.Dialogs*:FilterWindowsTest.Commands*:ViewDialogsTest.TwentyViews*:ViewDialogsTest.TheChoice*:SearchHistoryTest.TheDialog*:SearchDlgTest.*'
# The window shown while the UI waits for a folder update; the font dialog; the MIME
# types page and dialogs; the attachment saving dialogs; the save dialog of messages.
PELBO_SCREENSHOT_DIR="$out" "$build/tests/test_articles" --gtest_filter='UpdateMgrTest.TheUpdatingWindow*:AttachmentCommandsTest.Screenshot*:EmptyTrashTest.TheDialog*:JoinTest.TheSectionsOfAGroupRow*:RefilterTest.TheApplyFiltersDialog*:PartDialogsTest.Screenshot*:FontDialogTest.Screenshot*:MimeTypeDialogsTest.Screenshot*:SaveMessagesTest.Screenshot*'
# The question about the messages waiting in the Outbox, over a queue of its own; the
# mail and news composition windows; the folder or persona change question and the persona dialogs;
# the questions on the way to sending and the new contacts; the message properties and field dialogs;
# the spelling dialog, its options and the start-up question about old dictionaries;
# the attachments dialog, the two paste dialogs and the choice of a window to forward into;
# the bad-address dialog and the advice report; the questions of a follow-up or reply.
PELBO_SCREENSHOT_DIR="$out" "$build/tests/test_compose" --gtest_filter='OutboxTest.TheQuery*:MsgWinTest.Screenshots:UpdateMsgFieldsQueryTest.EachQuery*:PersonaDialogsTest.EditingAField*:PersonaDialogsTest.AModel*:MsgWinSubmitTest.Screenshots:MsgWinSubmitTest.TheContactsDialog*:AddressValidationTest.Screenshot:MsgPropsDlgTest.Screenshots:SpellDlgTest.CheckingBeforeSending*:SpellOptionsTest.WordsOfEachLanguage*:SpellOptionsTest.StartUpAsks*:MsgWinAttachTest.Screenshots:PasteDialogsTest.Screenshots:ForwardTest.Screenshots:ReplyDialogsTest.*:ExplainCommandTest.*'
# The Options dialog's locale, font, persona and signature pages with their small
# dialogs; the personas upgrade wizard's pages.
PELBO_SCREENSHOT_DIR="$out" "$build/tests/test_compose" --gtest_filter='LocalePagesTest.AddRename*:LocalePagesTest.TheSubjectRow*:IdentityPagesTest.ThePersonasShow*:IdentityPagesTest.AddACopy*:SignaturePageTest.AddRename*:PersonasUpgradeTest.TheWizardConverts*'
# The list of XML records over a small contact file: sorted by name, one row selected,
# check boxes and row icons; the record form over an account; the list's dialog with
# its Add, Edit and Delete buttons; the contact browser searching a small address book.
PELBO_SCREENSHOT_DIR="$out" "$build/tests/test_dialogs" --gtest_filter='XPathListCtrlTest.Screenshot*:RecordFormTest.Screenshot*:AddEditDeleteDialogTest.Screenshot*:ContactBrowserTest.Screenshot*'
# The address book's folder helper, the merge of contacts, the contact list
# searching for "an", the e-mail address helper and the contact editor's property grid.
PELBO_SCREENSHOT_DIR="$out" "$build/tests/test_addressbook" --gtest_filter='FolderHelperTest.Screenshot:MergeContactsDialogTest.Screenshot:ZabContactListTest.Screenshot:EmailHelperDialogTest.Screenshot:ContactGridTest.Screenshot:ContactGridDialogTest.Screenshot:ContactEntryPanelsTest.Screenshot:PickAddressDialogTest.Screenshot:ZabContactListCommandsTest.Screenshot:TheFrameTest.Screenshot'
# An outbound distribution list in the contact editor and the report of its check.
PELBO_SCREENSHOT_DIR="$out" "$build/tests/test_addressbook" --gtest_filter='OutMailingListTest.Screenshot'
# The program's main window, as it starts with a fresh data folder.
tools/screenshot-main.sh "$out" "$(cd "$build" && pwd)"
ls "$out"
