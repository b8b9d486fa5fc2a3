// The Bluetooth device choice: texts, columns, and the OK and Cancel rules.
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

#include "ports/ui/DlgRemoteDevSelect.h"
#include "tests/ui/UiTestSupport.h"

namespace quillon::test {
namespace {

// Each test starts with the dialog already open on three devices. The tests press its buttons by
// caption and read the result, the chosen index and the messages collected from the user
// interface.
class RemoteDevSelect : public ::testing::Test {
 protected:
  void SetUp() override {
    // Collects messages in a vector, so that a test can compare them.
    ui.SetMessageSink([this](const std::string& text) { messages.push_back(text); });
    ui.Install();
    dialog.SetDeviceList(&devices);
    // open returns at once, unlike exec, so the test can go on to press buttons itself.
    dialog.open();
    Pump();
  }
  // Finds a button by its visible caption and gives null if there is none; callers click the
  // result unchecked, so a changed caption has to be changed here too.
  QPushButton* Button(const QString& text) {
    for (auto* button : dialog.findChildren<QPushButton*>())
      if (button->text() == text) return button;
    return nullptr;
  }
  // Adds each row to the selection without clearing the earlier ones, so several can be selected
  // together.
  void SelectRows(std::initializer_list<int> rows) {
    for (int row : rows)
      dialog.List()->selectionModel()->select(dialog.List()->model()->index(row, 0),
                                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }

  QtUserInterface ui;
  std::vector<std::string> messages;
  // Two devices share a name and the third differs only in case, so rows can be told apart only by
  // address or position. Declared before the dialog, which is given a pointer to it, so the list
  // outlives the dialog.
  std::vector<RemoteDev> devices{{"KELVANE", 0x00001b350abcdeULL | (0xdeULL << 0)},
                                 {"KELVANE", 0x0000112233445566ULL},
                                 {"kelvane", 0x0000a1b2c3d4e5f6ULL}};
  CDlgRemoteDevSelect dialog;
};

TEST_F(RemoteDevSelect, ListsEachDeviceByNameAndAddressWithNothingSelected) {
  devices[0].address = 0x001b350abcdeULL;  // bytes de bc 0a 35 1b 00 from least significant
  // The list is handed over a second time; the table has to be refilled, giving three rows and not
  // six.
  dialog.SetDeviceList(&devices);
  EXPECT_EQ(dialog.windowTitle(), "Finded remote devices");
  EXPECT_NE(dialog.findChild<QLabel*>(), nullptr);
  EXPECT_EQ(dialog.findChild<QLabel*>()->text(), "Please select one device:");
  QTableWidget* list = dialog.List();
  EXPECT_EQ(list->horizontalHeaderItem(0)->text(), "Name");
  EXPECT_EQ(list->horizontalHeaderItem(1)->text(), "Address(MAC)");
  EXPECT_EQ(list->columnWidth(0), 180);
  EXPECT_EQ(list->columnWidth(1), 120);
  EXPECT_TRUE(list->showGrid());
  EXPECT_EQ(list->selectionBehavior(), QAbstractItemView::SelectRows);
  ASSERT_EQ(list->rowCount(), 3);
  EXPECT_EQ(list->item(0, 0)->text(), "KELVANE");
  // The most significant of the six bytes comes first, and each byte keeps its leading zero, as in
  // 00 and 0a.
  EXPECT_EQ(list->item(0, 1)->text(), "00:1b:35:0a:bc:de");
  EXPECT_EQ(list->item(2, 0)->text(), "kelvane");
  EXPECT_EQ(list->item(2, 1)->text(), "a1:b2:c3:d4:e5:f6");
  EXPECT_TRUE(list->selectionModel()->selectedRows().isEmpty());
}

TEST_F(RemoteDevSelect, OkTakesTheFirstOfSeveralSelectedRows) {
  // Row 2 is selected before row 1, so the expected 1 shows that the order of selection does not
  // decide: the upper row wins.
  SelectRows({2, 1});
  Button("OK")->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.GetChosenIndex(), 1);
  EXPECT_TRUE(messages.empty());
}

TEST_F(RemoteDevSelect, OkWithoutASelectionAsksAndStaysOpenUntilCancel) {
  Button("OK")->click();
  EXPECT_EQ(messages, std::vector<std::string>{"Please Select One Device first!"});
  EXPECT_TRUE(dialog.isVisible());
  Button("Cancel")->click();
  EXPECT_FALSE(dialog.isVisible());
  // Rejected is also the result before any button is pressed, so it is the visibility check that
  // shows Cancel closed the dialog.
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

}  // namespace
}  // namespace quillon::test
