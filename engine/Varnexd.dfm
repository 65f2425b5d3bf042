object dmVarnex: TdmVarnex
  object ipMaster: TkqInterpreter
    Metaphor.Strings = (
      '<?xml version="1.0"?>'
      '<Projects Version="0.19"><Project ProjectName="QZLUB07" ProjectVersion="1.00.00"><TableInfo Unique_Table="JSKJGA" Unique_Keys="JGA001;JGA002;JGA003"><SQL><![CDATA[select * from JSKJGA]]></SQL></TableInfo></Project></Projects>')
  end
  object cdsMaster: TkqClientDataSet
    FieldDefs = <
      item
        Name = 'JGA001'
        DataType = ftString
        Size = 2
      end
      item
        Name = 'JGA002'
        DataType = ftString
        Size = 14
      end
      item
        Name = 'JGA003'
        DataType = ftString
        Size = 3
      end
      item
        Name = 'JGA004'
        DataType = ftString
        Size = 10
      end
      item
        Name = 'JGA005'
        DataType = ftString
        Size = 8
      end
      item
        Name = 'JGA006'
        DataType = ftString
        Size = 20
      end
      item
        Name = 'JGA007'
        DataType = ftString
        Size = 6
      end
      item
        Name = 'JGA008'
        DataType = ftString
        Size = 1
      end
      item
        Name = 'JGA009'
        DataType = ftString
        Size = 4
      end
      item
        Name = 'JGA010'
        DataType = ftString
        Size = 4
      end
      item
        Name = 'JGA011'
        DataType = ftFloat
      end
      item
        Name = 'JGA012'
        DataType = ftString
        Size = 4
      end
      item
        Name = 'JGA013'
        DataType = ftFloat
      end
      item
        Name = 'JGA014'
        DataType = ftFloat
      end
      item
        Name = 'JGA015'
        DataType = ftFloat
      end
      item
        Name = 'JGA016'
        DataType = ftFloat
      end
      item
        Name = 'JGA017'
        DataType = ftString
        Size = 4
      end
      item
        Name = 'JGA018'
        DataType = ftFloat
      end
      item
        Name = 'JGA019'
        DataType = ftFloat
      end
      item
        Name = 'JGA020'
        DataType = ftFloat
      end
      item
        Name = 'JGA021'
        DataType = ftInteger
      end
      item
        Name = 'JGA022'
        DataType = ftString
        Size = 10
      end
      item
        Name = 'JGA023'
        DataType = ftString
        Size = 8
      end
      item
        Name = 'JGA024'
        DataType = ftString
        Size = 6
      end
      item
        Name = 'JGA025'
        DataType = ftString
        Size = 300
      end
      item
        Name = 'JGA026'
        DataType = ftString
        Size = 2
      end
      item
        Name = 'JGA027'
        DataType = ftString
        Size = 14
      end
      item
        Name = 'JGA028'
        DataType = ftString
        Size = 3
      end
      item
        Name = 'JGA029'
        DataType = ftString
        Size = 8
      end
      item
        Name = 'JGA030'
        DataType = ftString
        Size = 1
      end
      item
        Name = 'JGA031'
        DataType = ftFloat
      end
      item
        Name = 'JGA032'
        DataType = ftFloat
      end
      item
        Name = 'JGA033'
        DataType = ftFloat
      end
      item
        Name = 'JGA034'
        DataType = ftString
        Size = 1
      end
      item
        Name = 'JGA035'
        DataType = ftString
        Size = 1
      end
      item
        Name = 'JGA036'
        DataType = ftString
        Size = 1
      end
      item
        Name = 'JGA037'
        DataType = ftString
        Size = 1
      end
      item
        Name = 'JGA038'
        DataType = ftString
        Size = 1
      end
      item
        Name = 'JGA039'
        DataType = ftString
        Size = 20
      end
      item
        Name = 'JGA040'
        DataType = ftString
        Size = 20
      end
      item
        Name = 'JGA041'
        DataType = ftFloat
      end
      item
        Name = 'JGA042'
        DataType = ftFloat
      end
      item
        Name = 'JGA901'
        DataType = ftString
        Size = 8
      end
      item
        Name = 'JGA902'
        DataType = ftString
        Size = 24
      end
      item
        Name = 'JGA903'
        DataType = ftString
        Size = 8
      end
      item
        Name = 'JGA904'
        DataType = ftString
        Size = 24
      end>
  end
end
