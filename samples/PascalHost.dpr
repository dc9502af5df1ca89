{
  PascalHost.dpr - the shortest complete ZrvPelorin host in Pascal (Delphi, Free Pascal),
  through include/ZrvPelorin.pas.

  Opens the capture dialog on the EDSDK camera (the simulated one when the simulators lie
  beside ZrvPelorin.dll), lets the operator press Capture and then Accept, saves the accepted
  portrait and releases the camera. With --auto it presses Capture and Accept itself.

    PascalHost [--auto] [portrait.jpg]
}
program PascalHost;

{$APPTYPE CONSOLE}
{$IFDEF FPC}
  {$MODE DELPHI}
{$ENDIF}

uses
  Windows, SysUtils, ZrvPelorin;

var
  AcceptedEvent, LiveEvent, LaunchDone: THandle;
  Portrait: array of Byte;
  Eyes: array[0..3] of Integer;

{ Runs on a thread of the library's own: nothing may escape it, and the picture lives only
  until it returns. }
procedure OnAccepted(R: TZrvAcceptedResult); stdcall;
begin
  try
    SetLength(Portrait, R.cbJpeg);
    if R.cbJpeg > 0 then
      Move(R.pJpeg^, Portrait[0], R.cbJpeg);
    Eyes[0] := R.x1;
    Eyes[1] := R.y1;
    Eyes[2] := R.x2;
    Eyes[3] := R.y2;
  except
    SetLength(Portrait, 0);
  end;
  SetEvent(AcceptedEvent);
end;

procedure OnLiveQuality(fFaceness, fCentered, fResolution: Single); stdcall;
begin
  SetEvent(LiveEvent);
end;

{ --auto: presses the buttons from a thread of its own, as an operator would; a press on a
  button that is still disabled does nothing, so the pair is pressed again until the result
  has come. }
function PressCaptureAndAccept(Unused: Pointer): DWORD; stdcall;
var
  Attempt: Integer;
begin
  Result := 0;
  while ZrvClickPelorinButton(3) <> ZRVOK do { no button 3: ZRVOK once the dialog exists }
    if WaitForSingleObject(LaunchDone, 100) = WAIT_OBJECT_0 then
      Exit;
  WaitForSingleObject(LiveEvent, 15000);
  for Attempt := 1 to 60 do
  begin
    if ZrvClickPelorinButton(ZRV_BUTTON_CAPTURE) = ZRV_E_NOT_SUPPORTED then
      Exit; { the dialog has closed }
    ZrvClickPelorinButton(ZRV_BUTTON_ACCEPT);
    if WaitForSingleObject(AcceptedEvent, 1000) = WAIT_OBJECT_0 then
      Exit;
  end;
  ZrvClickPelorinButton(ZRV_BUTTON_CANCEL);
end;

function LibraryFolder: string;
var
  Path: array[0..MAX_PATH] of Char;
begin
  Path[0] := #0;
  GetModuleFileName(GetModuleHandle('ZrvPelorin.dll'), Path, MAX_PATH);
  Result := ExtractFilePath(Path);
end;

var
  Init: TZrvSdkInit;
  Inputs: TZrvLaunchInputs;
  R: TZrvResult;
  Path: string;
  Automatic: Boolean;
  Presser: THandle;
  PresserId: DWORD;
  I: Integer;
  F: File;
begin
  if (SizeOf(TZrvSdkInit) <> 532) or (SizeOf(TZrvLaunchInputs) <> 80) or
     (SizeOf(TZrvAcceptedResult) <> 144) then
  begin
    WriteLn('Record sizes ', SizeOf(TZrvSdkInit), ', ', SizeOf(TZrvLaunchInputs), ', ',
      SizeOf(TZrvAcceptedResult), ' instead of 532, 80, 144.');
    Halt(2);
  end;
  WriteLn('Record sizes 532, 80, 144.');

  Path := 'portrait.jpg';
  Automatic := False;
  for I := 1 to ParamCount do
    if ParamStr(I) = '--auto' then
      Automatic := True
    else
      Path := ParamStr(I);

  FillChar(Init, SizeOf(Init), 0);
  Init.SDKVER := ZRV_SDK_EDSDK; { EDSDK.dll beside ZrvPelorin.dll }
  Init.JpegQuality := 95;
  ZrvInitCameraSDK(@Init);

  AcceptedEvent := CreateEvent(nil, True, False, nil);
  LiveEvent := CreateEvent(nil, True, False, nil);
  LaunchDone := CreateEvent(nil, True, False, nil);

  FillChar(Inputs, SizeOf(Inputs), 0);
  Inputs.dwSize := SizeOf(Inputs);
  Inputs.x := 80;
  Inputs.y := 60;
  Inputs.nWidth := 800;
  Inputs.nHeight := 600;
  Inputs.dwStyle := WS_POPUP or WS_CAPTION or WS_SYSMENU;
  Inputs.dwFlags := ZRV_FLAG_ALLOW_CLOSE;
  Inputs.bFrontalFace := True;
  Inputs.nOutputFormat := 1; { 480 x 640 }
  Inputs.bShowCancel := True;
  Inputs.pfnAccepted := OnAccepted;
  Inputs.pfnLiveQuality := OnLiveQuality;

  Presser := 0;
  if Automatic then
    Presser := CreateThread(nil, 0, @PressCaptureAndAccept, nil, 0, PresserId);
  { Blocks while the dialog is open: its message loop runs on this thread. }
  R := ZrvLaunchPelorinDialogEx2(0, @Inputs);
  SetEvent(LaunchDone);
  if R = ZRV_E_SDK_NOT_LOADED then
    WriteLn('The camera library EDSDK.dll was not found: it must lie beside ZrvPelorin.dll, in ',
      LibraryFolder, ' ($', IntToHex(R, 8), ').')
  else if R <> ZRVOK then
    WriteLn('The camera could not be brought up ($', IntToHex(R, 8), ').');
  if Presser <> 0 then
  begin
    WaitForSingleObject(Presser, INFINITE);
    CloseHandle(Presser);
  end;

  { The accepted-result callback may still be running when the launch returns. }
  if (WaitForSingleObject(AcceptedEvent, 5000) <> WAIT_OBJECT_0) or (Length(Portrait) = 0) then
  begin
    WriteLn('No portrait was accepted.');
    ZrvReleaseCameraSDK;
    Halt(1);
  end;
  AssignFile(F, Path);
  Rewrite(F, 1);
  BlockWrite(F, Portrait[0], Length(Portrait));
  CloseFile(F);
  WriteLn(Path, ': ', Length(Portrait), ' bytes, eyes (', Eyes[0], ', ', Eyes[1], ') and (',
    Eyes[2], ', ', Eyes[3], ')');
  ZrvReleaseCameraSDK;
end.
