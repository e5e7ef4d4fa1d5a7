{ EVelnorError and the checked TLabelPrinter over the generated declarations of velnor.pas,
  which a program uses together with this unit. }
unit VelnorPrinter;

{$IFDEF FPC}{$MODE DELPHI}{$H+}{$ENDIF}

interface

uses
  SysUtils, velnor;

type
  { A velnor function failed: which one, its code, the code's name and message, the printer. }
  EVelnorError = class(Exception)
  private
    FFunctionName, FCodeName, FCodeMessage, FPrinter: AnsiString;
    FCode: LongInt;
  public
    constructor CreateFor(const AFunctionName: AnsiString; ACode: LongInt;
      const APrinter: AnsiString);
    property FunctionName: AnsiString read FFunctionName;
    property Code: LongInt read FCode;
    property CodeName: AnsiString read FCodeName;
    property CodeMessage: AnsiString read FCodeMessage;
    property Printer: AnsiString read FPrinter;
  end;

  { One open printer and its current label; every call checks its result and raises an
    EVelnorError on failure. The library serves one printer at a time in the process, so keep
    one TLabelPrinter open at a time. Text is 8-bit: the bytes of the AnsiStrings are sent. }
  TLabelPrinter = class
  private
    FName: AnsiString;
    FOpen: Boolean;
    procedure Check(const FunctionName: AnsiString; Result: LongInt);
  public
    constructor Create(const Name: AnsiString);
    destructor Destroy; override;
    { Starts a new label (the one after a print starts by itself). }
    procedure Clear;
    procedure LabelSize(WidthDots: LongInt; HeightDots, GapDots: Cardinal);
    { Text in a resident font 1..5, or a soft font's letter ('A'..'Z'). }
    procedure Text(X, Y: LongInt; const Value: AnsiString; Font: AnsiChar = #3;
      Rotation: LongInt = 0; Horizontal: LongInt = 1; Vertical: LongInt = 1;
      Reverse: Boolean = False);
    { A barcode; its type is text: '1' for Code 128, 'E30' for EAN-13. }
    procedure Barcode(X, Y: LongInt; const BarcodeType, Data: AnsiString; Height: LongInt;
      Narrow: LongInt = 2; Wide: LongInt = 4; Readable: Boolean = True; Rotation: LongInt = 0);
    { A PDF417 symbol in a Width x Height box: security level 0..8, modules 2 x 4 dots. }
    procedure Pdf417(X, Y: LongInt; const Data: AnsiString; Width, Height: LongInt;
      Level: LongInt = 0);
    procedure Box(X, Y, EndX, EndY, Thickness: LongInt);
    procedure Bar(X, Y, Width, Height: LongInt);
    { Rows of WidthBytes bytes, most significant bit leftmost, a 0 bit black. }
    procedure Bitmap(X, Y, WidthBytes: LongInt; const Data: AnsiString);
    { Downloads the PCX file at Path into the printer under Name. }
    procedure StoreGraphic(const Name, Path: AnsiString);
    { Places the graphic stored under Name. }
    procedure Graphic(X, Y: LongInt; const Name: AnsiString);
    { Bytes of the printer's command language, appended unchanged. }
    procedure Raw(const Data: AnsiString);
    { Prints the label: Number labels, each Copies times. }
    procedure Print(Number: Cardinal = 1; Copies: Cardinal = 1);
    property Name: AnsiString read FName;
  end;

implementation

constructor EVelnorError.CreateFor(const AFunctionName: AnsiString; ACode: LongInt;
  const APrinter: AnsiString);
var
  Described, Message: AnsiString;
begin
  FFunctionName := AFunctionName;
  FCode := ACode;
  FCodeName := VlnCodeName(AFunctionName, ACode);
  FCodeMessage := VlnCodeMessage(AFunctionName, ACode);
  FPrinter := APrinter;
  Described := FCodeName;
  if Described = '' then Described := 'unknown code';
  Message := FCodeMessage;
  if Message = '' then Message := 'no message';
  inherited Create(AFunctionName + ' failed: ' + IntToStr(ACode) + ' ' + Described + ': ' +
    Message + ' (printer "' + APrinter + '")');
end;

{ The degrees of a turn as the library's 0..3; anything else is passed on for it to refuse. }
function QuarterTurns(Degrees: LongInt): LongInt;
begin
  if (Degrees >= 0) and (Degrees mod 90 = 0) then Result := Degrees div 90 else Result := -1;
end;

constructor TLabelPrinter.Create(const Name: AnsiString);
begin
  inherited Create;
  FName := Name;
  Check('OpenPort', OpenPort(PAnsiChar(Name)));
  FOpen := True;
  Check('VLN_ClearBuffer', VLN_ClearBuffer);
end;

{ Also runs when the constructor raised: the port is closed only when it was opened. }
destructor TLabelPrinter.Destroy;
begin
  if FOpen then ClosePort;
  FOpen := False;
  inherited Destroy;
end;

procedure TLabelPrinter.Check(const FunctionName: AnsiString; Result: LongInt);
begin
  if Result <> VLN_OK then raise EVelnorError.CreateFor(FunctionName, Result, FName);
end;

procedure TLabelPrinter.Clear;
begin
  Check('VLN_ClearBuffer', VLN_ClearBuffer);
end;

procedure TLabelPrinter.LabelSize(WidthDots: LongInt; HeightDots, GapDots: Cardinal);
begin
  Check('VLN_SetLabelWidth', VLN_SetLabelWidth(WidthDots));
  Check('VLN_SetLabelHeight', VLN_SetLabelHeight(HeightDots, GapDots));
end;

procedure TLabelPrinter.Text(X, Y: LongInt; const Value: AnsiString; Font: AnsiChar;
  Rotation, Horizontal, Vertical: LongInt; Reverse: Boolean);
const
  Modes: array[Boolean] of AnsiChar = ('N', 'R');
begin
  Check('VLN_DrawText', VLN_DrawText(X, Y, QuarterTurns(Rotation), Font, Horizontal, Vertical,
    Modes[Reverse], PAnsiChar(Value)));
end;

procedure TLabelPrinter.Barcode(X, Y: LongInt; const BarcodeType, Data: AnsiString;
  Height, Narrow, Wide: LongInt; Readable: Boolean; Rotation: LongInt);
const
  Modes: array[Boolean] of AnsiChar = ('N', 'B');
begin
  Check('VLN_DrawBarcode', VLN_DrawBarcode(X, Y, QuarterTurns(Rotation), PAnsiChar(BarcodeType),
    Narrow, Wide, Height, Modes[Readable], PAnsiChar(Data)));
end;

procedure TLabelPrinter.Pdf417(X, Y: LongInt; const Data: AnsiString; Width, Height,
  Level: LongInt);
begin
  Check('VLN_DrawBar2D_Pdf417', VLN_DrawBar2D_Pdf417(X, Y, Width, Height, Level, 0, 2, 4, 0, 0,
    0, 0, PAnsiChar(Data)));
end;

procedure TLabelPrinter.Bitmap(X, Y, WidthBytes: LongInt; const Data: AnsiString);
begin
  if (WidthBytes <= 0) or (Length(Data) mod WidthBytes <> 0) then
    raise EArgumentException.Create('Data must be whole rows of WidthBytes bytes');
  Check('VLN_DrawBinGraphics', VLN_DrawBinGraphics(X, Y, WidthBytes, Length(Data) div WidthBytes,
    PAnsiChar(Data)));
end;

procedure TLabelPrinter.StoreGraphic(const Name, Path: AnsiString);
begin
  Check('VLN_PcxGraphicsDownload', VLN_PcxGraphicsDownload(PAnsiChar(Name), PAnsiChar(Path)));
end;

procedure TLabelPrinter.Graphic(X, Y: LongInt; const Name: AnsiString);
begin
  Check('VLN_DrawPcxGraphics', VLN_DrawPcxGraphics(X, Y, PAnsiChar(Name)));
end;

procedure TLabelPrinter.Box(X, Y, EndX, EndY, Thickness: LongInt);
begin
  Check('VLN_DrawRectangle', VLN_DrawRectangle(X, Y, Thickness, EndX, EndY));
end;

procedure TLabelPrinter.Bar(X, Y, Width, Height: LongInt);
begin
  Check('VLN_DrawLineOr', VLN_DrawLineOr(X, Y, Width, Height));
end;

procedure TLabelPrinter.Raw(const Data: AnsiString);
begin
  Check('Pulse', Pulse(PAnsiChar(Data), Length(Data), 0));
end;

procedure TLabelPrinter.Print(Number, Copies: Cardinal);
begin
  Check('VLN_PrintLabel', VLN_PrintLabel(Number, Copies));
  Clear;
end;

end.
