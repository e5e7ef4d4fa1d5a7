{ The Pascal units: a refused call raises an EVelnorError naming the function, the code, its name
  and message and the printer; a printer that cannot be opened raises too; a number with two
  meanings is named by the function.   velnor_test OUTPUT_FILE }
program VelnorTest;

{$MODE DELPHI}

uses
  SysUtils, velnor, VelnorPrinter;

var
  Failures: Integer = 0;
  Printer: TLabelPrinter;

procedure Expect(Ok: Boolean; const What: AnsiString);
begin
  if Ok then Exit;
  WriteLn(StdErr, 'FAILED: ', What);
  Inc(Failures);
end;

begin
  Printer := TLabelPrinter.Create('file:' + ParamStr(1));
  try
    try
      Printer.Text(10, 10, 'two'#13#10'lines');
      Expect(False, 'text with a line end was taken');
    except
      on E: EVelnorError do
      begin
        Expect(E.FunctionName = 'VLN_DrawText', 'function ' + E.FunctionName);
        Expect(E.Code = VLN_E_TEXT_REFUSED, 'code ' + IntToStr(E.Code));
        Expect(E.CodeName = 'VLN_E_TEXT_REFUSED', 'name ' + E.CodeName);
        Expect(E.Printer = 'file:' + ParamStr(1), 'printer ' + E.Printer);
        Expect(E.Message = 'VLN_DrawText failed: -3003 VLN_E_TEXT_REFUSED: ' +
          VlnCodeMessage('VLN_DrawText', VLN_E_TEXT_REFUSED) + ' (printer "file:' +
          ParamStr(1) + '")', 'message ' + E.Message);
      end;
    end;
    Printer.Text(10, 10, 'Gr'#$FC#$DF'e', 'A');
    Printer.Pdf417(200, 100, 'PDF', 150, 100, 1);
    Printer.Bitmap(300, 10, 1, #$0F#$00);
    Printer.Graphic(300, 40, 'LOGO');
    Printer.Raw('; raw'#0#13#10);
    Printer.Print(1, 2);
  finally
    Printer.Free;
  end;
  try
    TLabelPrinter.Create('file:/nonexistent/label.prn').Free;
    Expect(False, 'a printer in a missing directory was opened');
  except
    on E: EVelnorError do
      Expect((E.FunctionName = 'OpenPort') and (E.CodeName = 'VLN_E_PRINTER_OPEN_FAILED'),
        'open failure ' + E.Message);
  end;
  Expect(VlnCodeName('Pulse', -1100) = 'VLN_E_RAW_TOO_LONG', 'Pulse''s -1100');
  Expect(VlnCodeName('ChangeCopies', -1100) = 'VLN_E_PRINT_FILE_NO_BD_TAG',
    'ChangeCopies'' -1100');
  Expect(VlnCodeName('VLN_DrawText', 12345) = '', 'an unknown code has a name');
  if Failures > 0 then Halt(1);
  WriteLn('the Pascal units printed and refused as expected');
end.
