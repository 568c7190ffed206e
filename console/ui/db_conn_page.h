// The database page: templates from AdoCfgTemp.ini and the connection test,
// which runs off the screen's thread behind a modal busy indicator so that the
// window keeps repainting while a login waits for its time-out; a login still
// waiting a few seconds past that counts as failed. The connection string, longer
// than its field shows, carries its whole text as a tooltip and opens in a larger
// field on a double click.
#pragma once
#include <string>

#include "console/ui/property_page.h"
#include "ado/object_factory.h"

namespace tolmara::console::ui {

class CDbConnPage : public CPropertyPage {
  Q_OBJECT

 public:
  CDbConnPage(SettingsPages& values, const DialogUnits& units, PageHost& host, ado::ObjectFactory& factory,
              std::string install_dir, QWidget* parent = nullptr);

  void OnTemplateChanged();
  void OnTestConnection();
  // The connection string in a larger field of its own, wrapped so that all of it
  // shows; OK puts the edited text back on one line. Opened by a double click.
  void EditConnectionStringWhole();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  ado::ObjectFactory& factory_;
  std::string install_dir_;
};

}  // namespace tolmara::console::ui
