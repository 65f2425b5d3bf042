// The plug-in launcher.
#include "host/Libplugin.h"

#include "host/THostApplication.h"
#include "host/TfrmRadical.h"

int32_t DsPlugIn(const TFormClass& formClass, int32_t param, const std::string& text) {
  THostApplication& application = THostApplication::Instance();
  // Both are checked before anything is created, so a missing one leaves no half-made window.
  TkqDECoder& session = application.Session();
  TFrontEnd& frontEnd = application.FrontEnd();
  // However the window ends, what the session read for it goes. Ending the run itself may
  // raise (a commit), so it ends on the normal ways out below; when an error leaves here, the
  // run's guard rolls back as the session closes.
  struct TReadCacheDropAtClose {
    THostApplication& Application;
    ~TReadCacheDropAtClose() { Application.DropReadCache(); }
  } dropCache{application};
  std::unique_ptr<TfrmRadical> form = formClass.Create(session);
  form->SetPlugArguments(param, text);
  form->CreateDataModuleOnce();
  frontEnd.FormCreated(*form);
  if (!form->BeforeStart() || form->Closed()) {
    application.EndRun();
    return 0;
  }
  const int32_t result = frontEnd.RunWindow(*form);
  application.EndRun();
  return result;
}
