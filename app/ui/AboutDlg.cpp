/*
 * Builds the about box in its constructor; the widgets belong to the dialog, so Qt deletes them
 * with it, and the button ends it through accept().
 */
#include "app/ui/AboutDlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/ui/UiResources.h"

namespace quillon {

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("关于 Quillon"));
  auto* icon = new QLabel(this);
  icon->setPixmap(AppIcon().pixmap(32, 32));
  auto* version = new QLabel(QStringLiteral("Quillon，1.0 版"), this);
  auto* copyright = new QLabel(QStringLiteral("迷你热敏打印机维护工具  Copyright (C) 2015"), this);
  auto* ok = new QPushButton(QStringLiteral("确定"), this);
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);

  auto* texts = new QVBoxLayout;
  texts->addWidget(version);
  texts->addWidget(copyright);
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(icon, 0, Qt::AlignTop);
  layout->addLayout(texts, 1);
  layout->addWidget(ok, 0, Qt::AlignTop);
  // Comes after the layouts are filled, because sizeHint() is worked out from them; the user
  // cannot resize the box afterwards.
  setFixedSize(sizeHint());
}

}  // namespace quillon
